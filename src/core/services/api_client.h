#pragma once

#include "core/app_settings.h"
#include "core/global_vars.h"
#include "core/services/transport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <functional>
#include <optional>

// The outcome of one request: either the decoded reply or one user-facing
// Greek text. Screens show `error` unchanged.
struct ApiResult {
  bool ok = false;
  QString error;
  QJsonValue value;  // the decoded reply when ok
  int status = 0;    // HTTP status, 0 when none arrived

  static ApiResult success(QJsonValue value, int status = 200);
  static ApiResult failure(QString error, int status = 0);
};
using ApiCallback = std::function<void(const ApiResult &)>;

// How a request turns a reply into a result.
enum class RequestPattern {
  Plain,   // wrong status -> statusText; other failures -> failureText
  Mapped,  // wrong status -> the reply's "description" looked up in `errors`, else failureText
};

// One row of the request tables: everything that differs between requests.
struct RequestSpec {
  QByteArray method = "GET";  // "GET" or "POST"
  QString path;               // begins with "/api/"
  RequestPattern pattern = RequestPattern::Plain;
  int successStatus = 200;
  QString statusText;   // S: raised by a plain request on a wrong status
  QString failureText;  // F: every other failure (fallback of a mapped request)
};

// The JSON body of a request: none (GET), a JSON value, an object whose keys
// keep the order given, or "invalid" when the caller's record lacks a value
// the request needs (the request then fails with its failure text, after the
// connectivity and token checks and without sending anything).
class RequestBody {
 public:
  RequestBody() = default;                 // no body
  RequestBody(const QJsonObject &object);  // NOLINT(google-explicit-constructor)
  RequestBody(const QJsonArray &array);    // NOLINT(google-explicit-constructor)
  static RequestBody fields(const QList<QPair<QString, QJsonValue>> &fields);
  static RequestBody invalid();

  bool isNone() const { return m_kind == Kind::None; }
  bool isValid() const { return m_kind != Kind::Invalid; }
  const QByteArray &json() const { return m_json; }  // UTF-8 JSON text; empty when none

 private:
  enum class Kind { None, Json, Invalid };
  Kind m_kind = Kind::None;
  QByteArray m_json;
};

// The request layer. One instance per program; it is given its transport, so
// the program can load the network stack on first use and tests can inject
// failures. Every call is asynchronous and never blocks: the callback runs
// later on the calling thread, exactly once, and never if `context`
// (required) was destroyed meanwhile. Callbacks still pending when the
// ApiClient is destroyed never run.
class ApiClient : public QObject {
  Q_OBJECT

 public:
  ApiClient(Transport *transport, AppSettings settings, QObject *parent = nullptr);

  const AppSettings &settings() const { return m_settings; }

  // "http://" + serverAddress + path.
  QUrl urlFor(const QString &path) const;

  // Resolves connectivityProbeHost through the system resolver. The callback
  // receives nothing when connected, or the no-network message.
  void checkInternetConnection(QObject *context,
                               std::function<void(std::optional<QString> error)> done);

  // A request of the tables: connectivity check, authorised headers (fails
  // with failureText when the session has no plausible token), optional JSON body,
  // status test and decoding by `spec.pattern`. The token is read when the
  // call is made.
  void send(const RequestSpec &spec, const GlobalVars &session, const RequestBody &body,
            QObject *context, ApiCallback done);

  // One exchange without interpretation, for requests with rules of their
  // own (login, file download), bounded by limits(maxReplyBytes). `method`
  // is "GET", "POST" or any other verb; GET sends no body.
  void exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                const QByteArray &body, QObject *context, RawCallback done,
                qint64 maxReplyBytes = ReplyLimits::maxJsonReplyBytes);

  // The settings' timeout and deadline with a reply limit.
  ExchangeLimits limits(qint64 maxReplyBytes = ReplyLimits::maxJsonReplyBytes) const;

  // Whether `token` can be a session token: not empty, at most
  // maxTokenLength characters, and only the visible ASCII characters that a
  // header can carry after "Bearer " (no spaces, controls or other scripts).
  static bool isPlausibleToken(const QString &token);
  static constexpr qsizetype maxTokenLength = 4096;

  // A server's text as it may be written to the diagnostic output: at most
  // maxLoggedLength characters, on one line, with what was cut said.
  static QString loggable(const QString &serverText);
  static constexpr qsizetype maxLoggedLength = 300;

  // Header sets.
  static HeaderList loginHeaders();
  static HeaderList authorisedHeaders(const QString &token);

  // A reply body decoded as UTF-8 JSON (any JSON value); nothing when it is
  // not JSON, with the reason in `reason`.
  static std::optional<QJsonValue> decodeJson(const QByteArray &body, QString *reason = nullptr);

  // The message for a failure text T that every request recognises: exactly
  // "XMLHttpRequest error." gives the server-unreachable message, a key of
  // `errors` its description; anything else gives nothing.
  static std::optional<QString> knownFailure(const QString &text);

  // How `spec` reads a finished exchange.
  static ApiResult interpret(const RequestSpec &spec, const RawReply &reply);

 private:
  Transport *m_transport;
  AppSettings m_settings;
};

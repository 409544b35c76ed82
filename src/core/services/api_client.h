#pragma once

#include "core/app_settings.h"
#include "core/global_vars.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <functional>
#include <optional>

class QNetworkAccessManager;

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

// What came back from the transport, before any pattern interprets it.
struct RawReply {
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString errorText;  // the transport's own text when error != NoError
  bool timedOut = false;  // the transfer timeout expired
  int status = 0;
  QByteArray body;
  // True for a transport failure (no HTTP status at all).
  bool transportFailed() const { return status == 0; }
};
using RawCallback = std::function<void(const RawReply &)>;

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

// The request layer. One instance per program; it is given its access
// manager so tests can inject failures. Every call is asynchronous: the
// callback runs later on the calling thread, and never runs if `context` was
// destroyed meanwhile.
class ApiClient : public QObject {
  Q_OBJECT

 public:
  ApiClient(QNetworkAccessManager *manager, AppSettings settings, QObject *parent = nullptr);

  const AppSettings &settings() const { return m_settings; }
  QNetworkAccessManager *manager() const { return m_manager; }

  // "http://" + serverAddress + path.
  QUrl urlFor(const QString &path) const;

  // Resolves connectivityProbeHost through the system resolver. The callback
  // receives nothing when connected, or the no-network message.
  void checkInternetConnection(QObject *context,
                               std::function<void(std::optional<QString> error)> done);

  // A request of the tables: connectivity check, authorised headers (fails
  // with failureText when the session has no token), optional JSON body,
  // status test and decoding by `spec.pattern`.
  void send(const RequestSpec &spec, const GlobalVars &session,
            const std::optional<QJsonValue> &body, QObject *context, ApiCallback done);

  // One exchange without interpretation, for requests with rules of their
  // own (login, file download). Sets the transfer timeout.
  void exchange(const QByteArray &method, const QUrl &url,
                const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                QObject *context, RawCallback done);

  // Header sets.
  static QList<QPair<QByteArray, QByteArray>> loginHeaders();
  static QList<QPair<QByteArray, QByteArray>> authorisedHeaders(const QString &token);

 private:
  QNetworkAccessManager *m_manager;
  AppSettings m_settings;
};

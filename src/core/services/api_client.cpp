/*
 * Wraps a Transport into JSON requests and interpreted results. send first probes connectivity by
 * looking up the probe host. It then refuses an implausible token or an invalid body before any
 * exchange. Otherwise it sends the request with bearer headers and with time and size limits taken
 * from the settings, and interpret turns the raw reply into an ApiResult. Transport callbacks hold
 * the client through QPointer and do nothing once it is gone. A reply succeeds only when it has
 * the expected status and a body that parses as one JSON value.
 */
#include "core/services/api_client.h"

#include "core/services/error_codes.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>
#include <algorithm>
#include <utility>

ApiResult ApiResult::success(QJsonValue value, int status) {
  ApiResult result;
  result.ok = true;
  result.value = std::move(value);
  result.status = status;
  return result;
}

ApiResult ApiResult::failure(QString error, int status) {
  ApiResult result;
  result.error = std::move(error);
  result.status = status;
  return result;
}

namespace {
// One JSON value as compact UTF-8 text. QJsonDocument holds only objects and
// arrays, so the value is written inside an array and the brackets removed.
QByteArray jsonText(const QJsonValue &value) {
  // For example, the string a"b becomes ["a\"b"], and cutting the first and last byte leaves
  // "a\"b" with its quotes.
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}
}  // namespace

RequestBody::RequestBody(const QJsonObject &object)
    : m_kind(Kind::Json), m_json(QJsonDocument(object).toJson(QJsonDocument::Compact)) {}

RequestBody::RequestBody(const QJsonArray &array)
    : m_kind(Kind::Json), m_json(QJsonDocument(array).toJson(QJsonDocument::Compact)) {}

RequestBody RequestBody::fields(const QList<QPair<QString, QJsonValue>> &fields) {
  // QJsonObject sorts its keys; the server reads records in the order we write them.
  RequestBody body;
  body.m_kind = Kind::Json;
  // For example, fields (b,1) then (a,2) give {"b":1,"a":2}; repeated names are written as often
  // as they are given.
  body.m_json = "{";
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0) body.m_json += ',';
    body.m_json += jsonText(fields[i].first) + ':' + jsonText(fields[i].second);
  }
  body.m_json += '}';
  return body;
}

RequestBody RequestBody::invalid() {
  RequestBody body;
  body.m_kind = Kind::Invalid;
  return body;
}

ApiClient::ApiClient(Transport *transport, AppSettings settings, QObject *parent)
    : QObject(parent), m_transport(transport), m_settings(std::move(settings)) {}

QUrl ApiClient::urlFor(const QString &path) const {
  return QUrl(QStringLiteral("http://") + m_settings.serverAddress + path);
}

void ApiClient::checkInternetConnection(QObject *context,
                                        std::function<void(std::optional<QString>)> done) {
  Q_ASSERT(context);
  m_transport->lookupHost(m_settings.connectivityProbeHost, context,
                          [self = QPointer<ApiClient>(this), done = std::move(done)](bool found) {
                            // A client destroyed before the lookup answers calls nothing.
                            if (!self) return;
                            done(found ? std::nullopt : std::optional<QString>(Messages::noNetwork));
                          });
}

void ApiClient::send(const RequestSpec &spec, const GlobalVars &session, const RequestBody &body,
                     QObject *context, ApiCallback done) {
  // The token, spec and body are copied into the callback, so the request uses them as they were
  // when send was called.
  checkInternetConnection(
      context, [this, spec, token = session.token, body, guard = QPointer<QObject>(context),
                done = std::move(done)](std::optional<QString> offline) mutable {
        // When the network is missing, the probe's message replaces the request's own failure
        // text.
        if (offline) return done(ApiResult::failure(*offline));
        // These checks run after the probe, so a bad token while offline still reports no network.
        if (!isPlausibleToken(token) || !body.isValid()) {
          return done(ApiResult::failure(spec.failureText));
        }
        exchange(spec.method, urlFor(spec.path), authorisedHeaders(token), body.json(), guard,
                 [spec, done = std::move(done)](const RawReply &reply) {
                   done(interpret(spec, reply));
                 });
      });
}

ExchangeLimits ApiClient::limits(qint64 maxReplyBytes) const {
  ExchangeLimits limits;
  limits.transferTimeoutMs = m_settings.requestTimeoutMs;
  limits.deadlineMs = m_settings.requestDeadlineMs;
  limits.maxReplyBytes = maxReplyBytes;
  return limits;
}

void ApiClient::exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                         const QByteArray &body, QObject *context, RawCallback done,
                         qint64 maxReplyBytes) {
  Q_ASSERT(context);
  m_transport->exchange(method, url, headers, body, limits(maxReplyBytes), context,
                        [self = QPointer<ApiClient>(this), done = std::move(done)](
                            const RawReply &reply) {
                          if (self) done(reply);
                        });
}

bool ApiClient::isPlausibleToken(const QString &token) {
  // Only visible ASCII from 0x21 to 0x7E is accepted, because the token is put as it is into the
  // Authorization header line.
  if (token.isEmpty() || token.size() > maxTokenLength) return false;
  return std::all_of(token.begin(), token.end(),
                     [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

QString ApiClient::loggable(const QString &serverText) {
  // Control characters and line or paragraph separators within the cut become spaces; for example,
  // "a\nb" logs as "a b".
  QString line = serverText.left(maxLoggedLength);
  // One line per message, whatever the server put in its text.
  for (QChar &c : line) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator) {
      c = QLatin1Char(' ');
    }
  }
  // The count is the length of the whole text, not of the cut part.
  if (serverText.size() > maxLoggedLength) {
    line += QStringLiteral("… (%1 characters in all)").arg(serverText.size());
  }
  return line;
}

HeaderList ApiClient::loginHeaders() {
  return {{"Content-Type", "application/json; charset=UTF-8"}};
}

HeaderList ApiClient::authorisedHeaders(const QString &token) {
  return {{"Content-Type", "application/json; charset=UTF-8"},
          {"Authorization", "Bearer " + token.toUtf8()}};
}

std::optional<QJsonValue> ApiClient::decodeJson(const QByteArray &body, QString *reason) {
  // Any JSON value is a valid reply, but QJsonDocument parses only objects
  // and arrays: parse the body as the one element of an array.
  QJsonParseError error;
  // For example, body 42 parses as [42] and gives 42. An empty body parses as [] and a body 1,2 as
  // [1,2], and both fail the one-value check.
  const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
  if (error.error == QJsonParseError::NoError && document.array().size() == 1) {
    return document.array().first();
  }
  if (reason) {
    *reason = error.error != QJsonParseError::NoError
                  ? QStringLiteral("reply is not JSON: ") + error.errorString()
                  : QStringLiteral("reply is not JSON: not one value");
  }
  return std::nullopt;
}

std::optional<QString> ApiClient::knownFailure(const QString &text) {
  // The transport's unreachable text is matched first; any other text goes to errorDescription.
  if (text == Messages::unreachableTransportText) return Messages::serverUnreachable;
  return errorDescription(text);
}

ApiResult ApiClient::interpret(const RequestSpec &spec, const RawReply &reply) {
  const bool mapped = spec.pattern == RequestPattern::Mapped;
  // Any failure text T but a wrong plain status ends here.
  const auto fail = [&](const QString &text) {
    // For unmapped requests only the unreachable transport text gets its own message; every other
    // failure gives the spec's failureText.
    const std::optional<QString> known =
        mapped ? knownFailure(text)
               : (text == Messages::unreachableTransportText
                      ? std::optional<QString>(Messages::serverUnreachable)
                      : std::nullopt);
    return ApiResult::failure(known.value_or(spec.failureText), reply.status);
  };

  // A transport failure is decided before the status is looked at.
  if (reply.transportFailed()) return fail(reply.errorText);

  if (reply.status != spec.successStatus) {
    // A wrong status on an unmapped request reports statusText without reading the body.
    if (!mapped) return ApiResult::failure(spec.statusText, reply.status);
    QString reason;
    const std::optional<QJsonValue> decoded = decodeJson(reply.body, &reason);
    if (!decoded) return fail(reason);
    // A body that is not an object reads as an empty object, so it ends in the no-description
    // failure.
    const QJsonValue description = decoded->toObject().value(QStringLiteral("description"));
    if (!description.isString()) return fail(QStringLiteral("reply has no description text"));
    // A description that errorDescription does not map falls back to failureText.
    return fail(description.toString());
  }

  QString reason;
  const std::optional<QJsonValue> decoded = decodeJson(reply.body, &reason);
  // Even with the success status, a body that is not one JSON value is a failure.
  if (!decoded) return fail(reason);
  return ApiResult::success(*decoded, reply.status);
}

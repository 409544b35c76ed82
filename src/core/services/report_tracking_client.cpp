/*
 * Implements the login and the report-tracking requests on top of ApiClient. Login takes its own
 * path: the connectivity check, then a raw exchange whose reply loginOutcome reads. loginOutcome
 * stores the token only when every check passes, and loginFailure turns each failure into one
 * Greek message. The other requests are rows built by getRow and postRow under "/api/corvane/",
 * sent with ApiClient::send together with an optional body built from the caller's data.
 */
#include "core/services/report_tracking_client.h"

#include "core/services/error_codes.h"

#include <QDebug>

namespace {
// The operating system's own texts inside a transport failure's text.
const QString refusedSystemText =
    QStringLiteral("The remote computer refused the network connection.");
const QString timeoutSystemText = QStringLiteral("The semaphore timeout period has expired.");

// The failure of a login whose failure text is `text`. `refused` and
// `timedOut` carry what the transport itself knows, on any platform.
ApiResult loginFailure(const QString &text, bool refused, bool timedOut, int status) {
  // The order matters: a text that every request recognises wins over the flags, so
  // "XMLHttpRequest error." with refused set still gives the server-unreachable message, and a
  // refusal is reported before a timeout.
  if (const std::optional<QString> known = ApiClient::knownFailure(text)) {
    return ApiResult::failure(*known, status);
  }
  if (refused || text.contains(refusedSystemText)) {
    return ApiResult::failure(Messages::connectionRefused, status);
  }
  if (timedOut || text.contains(timeoutSystemText)) {
    return ApiResult::failure(Messages::connectionTimedOut, status);
  }
  // Only the failure text: never the request, whose body holds the password.
  qWarning().noquote() << "Login failed:" << ApiClient::loggable(text);
  // Every unrecognised case ends here with the one generic message; a 200 reply without a
  // jwt_token is one example. The specific reason reaches only the log.
  return ApiResult::failure(Messages::loginUnknown, status);
}

ApiResult loginOutcome(const RawReply &reply, GlobalVars &session) {
  // A transport failure is judged by its error text and flags alone; the body is not decoded.
  if (reply.transportFailed()) {
    return loginFailure(reply.errorText, reply.refused,
                        reply.timedOut, reply.status);
  }
  QString reason;
  // Decoded before the status test because both branches need it; when decoding fails, `reason`
  // becomes the text given to loginFailure.
  const std::optional<QJsonValue> decoded = ApiClient::decodeJson(reply.body, &reason);
  // Any status other than 200 is a refusal whose "description" is looked up like any failure text.
  // For example, a 401 with "wrong username or password." gives that row's message from the error
  // table.
  if (reply.status != 200) {
    if (!decoded) return loginFailure(reason, false, false, reply.status);
    // toObject() of an array or scalar is an empty object, so such a reply takes the
    // missing-description branch.
    const QJsonValue description = decoded->toObject().value(QStringLiteral("description"));
    if (!description.isString()) {
      return loginFailure(QStringLiteral("reply has no description text"), false, false,
                          reply.status);
    }
    return loginFailure(description.toString(), false, false, reply.status);
  }
  if (!decoded) return loginFailure(reason, false, false, reply.status);
  const QJsonValue token = decoded->toObject().value(QStringLiteral("jwt_token"));
  if (!decoded->isObject() || !token.isString()) {
    return loginFailure(QStringLiteral("login reply has no jwt_token text"), false, false,
                        reply.status);
  }
  // Every later request carries the token in a header: one that cannot be a
  // token is no login.
  if (!ApiClient::isPlausibleToken(token.toString())) {
    return loginFailure(QStringLiteral("login reply's jwt_token is not a plausible token"), false,
                        false, reply.status);
  }
  // The session changes only here, after every check, so a failing login leaves the previous token
  // in place.
  session.token = token.toString();
  return ApiResult::success(*decoded, reply.status);
}
}  // namespace

void ReportTrackingClient::doLogin(GlobalVars &session, const QString &userName,
                                   const QString &password, QObject *context, ApiCallback done) {
  // The continuation runs only while the ApiClient lives, so it holds the
  // client itself rather than this object, which a screen may drop sooner.
  ApiClient *api = &m_api;
  // The body is built now from the values as typed and moved into the continuation, which runs
  // once the check answers on `context`.
  api->checkInternetConnection(
      context, [api, &session,
                body = RequestBody::fields({{QStringLiteral("username"), userName},
                                            {QStringLiteral("password"), password}}),
                guard = QPointer<QObject>(context),
                done = std::move(done)](std::optional<QString> offline) mutable {
        // When offline, the login ends with the no-network message and no exchange is made.
        if (offline) return done(ApiResult::failure(*offline));
        // `guard` is a QPointer, which reads as null once the context is destroyed. The reply is
        // bounded by the login limit instead of the JSON default.
        api->exchange("POST", api->urlFor(QStringLiteral("/api/auth/login")),
                      ApiClient::loginHeaders(), body.json(), guard,
                      [&session, done = std::move(done)](const RawReply &reply) {
                        // `session` is captured by reference and may get its token written here,
                        // so it must still exist when the reply arrives.
                        done(loginOutcome(reply, session));
                      },
                      ReplyLimits::maxLoginReplyBytes);
      });
}

namespace {
QString unknown(const char *code) {
  return QStringLiteral("Άγνωστο σφάλμα ") + QString::fromUtf8(code);
}

RequestSpec getRow(const char *path, RequestPattern pattern, const char *statusCode,
                   const char *failureCode) {
  RequestSpec spec;
  spec.method = "GET";
  // getRow("get/box_tracking", ...) gives "/api/corvane/get/box_tracking"; successStatus keeps its
  // default of 200.
  spec.path = QStringLiteral("/api/corvane/") + QString::fromUtf8(path);
  spec.pattern = pattern;
  spec.statusText = statusCode ? unknown(statusCode) : QString();
  spec.failureText = unknown(failureCode);
  return spec;
}

RequestSpec postRow(const char *path, const char *statusCode, const char *failureCode) {
  // POST rows are always Plain and keep getRow's path rule and codes; only the verb changes.
  RequestSpec spec = getRow(path, RequestPattern::Plain, statusCode, failureCode);
  spec.method = "POST";
  return spec;
}

// The report-tracking requests, one row each.
namespace Rows {
const RequestSpec &getDailyTracking() {
  static const RequestSpec row = getRow("get/daily_tracking", RequestPattern::Plain, "005", "004");
  return row;
}
// Mapped: a refusal's "description" is decoded and looked up in `errors`;
// whatever else goes wrong ends in the fallback text.
const RequestSpec &getDailyTrackingAll() {
  // The null status code leaves statusText empty, a text that a Mapped row does not use.
  static const RequestSpec row =
      getRow("get/daily_tracking_all", RequestPattern::Mapped, nullptr, "015");
  return row;
}
const RequestSpec &getBoxTracking() {
  static const RequestSpec row = getRow("get/box_tracking", RequestPattern::Plain, "006", "007");
  return row;
}
const RequestSpec &getPendingBoxes() {
  static const RequestSpec row =
      getRow("get/box_tracking_pending", RequestPattern::Plain, "016", "017");
  return row;
}
const RequestSpec &dailyTrackingHistory() {
  static const RequestSpec row = postRow("send/daily_tracking_history", "003", "010");
  return row;
}
const RequestSpec &boxTrackingHistory() {
  static const RequestSpec row = postRow("send/box_tracking_history", "013", "014");
  return row;
}
const RequestSpec &submitDailyTracking() {
  static const RequestSpec row = postRow("send/daily_tracking", "001", "008");
  return row;
}
const RequestSpec &submitDailyTrackingMany() {
  static const RequestSpec row = postRow("send/daily_tracking_many", "002", "009");
  return row;
}
const RequestSpec &submitBoxTrackingMany() {
  // This row shares status code "002" with submitDailyTrackingMany, so a wrong status on either
  // gives the same message; their failure texts differ.
  static const RequestSpec row = postRow("send/box_tracking_many", "002", "012");
  return row;
}
}  // namespace Rows

RequestBody protocolNumberBody(const QString &protocolNumber) {
  // The number is sent as given, including an empty one; nothing here makes this body invalid.
  return RequestBody::fields({{QStringLiteral("protocol_number"), protocolNumber}});
}

// The screen's record under the server's names, in the server's order; an
// invalid body when a value is missing or not text.
RequestBody newDailyRowBody(const QJsonObject &row) {
  static const QList<QPair<QString, QString>> renamed{
      {QStringLiteral("protocolNumber"), QStringLiteral("protocol_number")},
      {QStringLiteral("username"), QStringLiteral("username")},
      {QStringLiteral("office"), QStringLiteral("office")},
      {QStringLiteral("date"), QStringLiteral("date")},
      {QStringLiteral("notes"), QStringLiteral("notes")},
  };
  QList<QPair<QString, QJsonValue>> fields;
  for (const auto &[from, to] : renamed) {
    const QJsonValue value = row.value(from);
    // One missing or non-text value, such as a null "notes", invalidates the body, so the request
    // sends nothing.
    if (!value.isString()) return RequestBody::invalid();
    fields.append({to, value});
  }
  return RequestBody::fields(fields);
}

RequestBody rowsBody(const QJsonArray &rows) {
  // The array is wrapped as it is; no row is checked here.
  return RequestBody(QJsonObject{{QStringLiteral("rows"), rows}});
}
}  // namespace

void ReportTrackingClient::getDailyTracking(const GlobalVars &session, QObject *context,
                                            ApiCallback done) {
  // {} is the no-body RequestBody, so this GET is sent without a body.
  m_api.send(Rows::getDailyTracking(), session, {}, context, std::move(done));
}

void ReportTrackingClient::getDailyTrackingAll(const GlobalVars &session, QObject *context,
                                               ApiCallback done) {
  // Unlike the other GETs, a wrong status here is read through the error table instead of giving a
  // fixed status text.
  m_api.send(Rows::getDailyTrackingAll(), session, {}, context, std::move(done));
}

void ReportTrackingClient::getBoxTracking(const GlobalVars &session, QObject *context,
                                          ApiCallback done) {
  m_api.send(Rows::getBoxTracking(), session, {}, context, std::move(done));
}

void ReportTrackingClient::getPendingBoxes(const GlobalVars &session, QObject *context,
                                           ApiCallback done) {
  m_api.send(Rows::getPendingBoxes(), session, {}, context, std::move(done));
}

void ReportTrackingClient::dailyTrackingHistory(const GlobalVars &session,
                                                const QString &protocolNumber, QObject *context,
                                                ApiCallback done) {
  m_api.send(Rows::dailyTrackingHistory(), session, protocolNumberBody(protocolNumber), context,
             std::move(done));
}

void ReportTrackingClient::boxTrackingHistory(const GlobalVars &session,
                                              const QString &protocolNumber, QObject *context,
                                              ApiCallback done) {
  m_api.send(Rows::boxTrackingHistory(), session, protocolNumberBody(protocolNumber), context,
             std::move(done));
}

void ReportTrackingClient::submitDailyTracking(const GlobalVars &session, const QJsonObject &row,
                                               QObject *context, ApiCallback done) {
  // With an invalid body, send still runs the connectivity and token checks and then fails with
  // the text ending in "008".
  m_api.send(Rows::submitDailyTracking(), session, newDailyRowBody(row), context,
             std::move(done));
}

void ReportTrackingClient::submitDailyTrackingMany(const GlobalVars &session,
                                                   const QJsonArray &rows, QObject *context,
                                                   ApiCallback done) {
  // Daily and box lists use the same {"rows": ...} shape; only the row differs, and with it the
  // path and the error texts.
  m_api.send(Rows::submitDailyTrackingMany(), session, rowsBody(rows), context, std::move(done));
}

void ReportTrackingClient::submitBoxTrackingMany(const GlobalVars &session, const QJsonArray &rows,
                                                 QObject *context, ApiCallback done) {
  m_api.send(Rows::submitBoxTrackingMany(), session, rowsBody(rows), context, std::move(done));
}

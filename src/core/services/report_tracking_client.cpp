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
  return ApiResult::failure(Messages::loginUnknown, status);
}

ApiResult loginOutcome(const RawReply &reply, GlobalVars &session) {
  if (reply.transportFailed()) {
    return loginFailure(reply.errorText, reply.refused,
                        reply.timedOut, reply.status);
  }
  QString reason;
  const std::optional<QJsonValue> decoded = ApiClient::decodeJson(reply.body, &reason);
  if (reply.status != 200) {
    if (!decoded) return loginFailure(reason, false, false, reply.status);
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
  session.token = token.toString();
  return ApiResult::success(*decoded, reply.status);
}
}  // namespace

void ReportTrackingClient::doLogin(GlobalVars &session, const QString &userName,
                                   const QString &password, QObject *context, ApiCallback done) {
  // The continuation runs only while the ApiClient lives, so it holds the
  // client itself rather than this object, which a screen may drop sooner.
  ApiClient *api = &m_api;
  api->checkInternetConnection(
      context, [api, &session,
                body = RequestBody::fields({{QStringLiteral("username"), userName},
                                            {QStringLiteral("password"), password}}),
                guard = QPointer<QObject>(context),
                done = std::move(done)](std::optional<QString> offline) mutable {
        if (offline) return done(ApiResult::failure(*offline));
        api->exchange("POST", api->urlFor(QStringLiteral("/api/auth/login")),
                      ApiClient::loginHeaders(), body.json(), guard,
                      [&session, done = std::move(done)](const RawReply &reply) {
                        done(loginOutcome(reply, session));
                      },
                      ReplyLimits::maxLoginReplyBytes);
      });
}

#pragma once

#include "core/services/api_client.h"

// The login and the report-tracking requests.
class ReportTrackingClient {
 public:
  explicit ReportTrackingClient(ApiClient &api) : m_api(api) {}

  // Same check as every request; the no-network message when offline.
  void checkInternetConnection(QObject *context,
                               std::function<void(std::optional<QString> error)> done) {
    m_api.checkInternetConnection(context, std::move(done));
  }

  // POST /api/auth/login. On success the session's token holds the reply's
  // "jwt_token" and the callback receives the whole reply object; on failure
  // the session is unchanged and the callback receives one Greek message.
  // The user name is sent exactly as typed. `session` must outlive `context`
  // or the request, whichever ends first.
  void doLogin(GlobalVars &session, const QString &userName, const QString &password,
               QObject *context, ApiCallback done);

 private:
  ApiClient &m_api;
};

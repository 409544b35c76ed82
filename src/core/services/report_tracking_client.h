#pragma once

#include "core/services/api_client.h"

// The login and the report-tracking requests.
class ReportTrackingClient {
 public:
  explicit ReportTrackingClient(ApiClient &api) : m_api(api) {}

  // POST /api/auth/login. On success the session's token holds the reply's
  // "jwt_token" and the callback receives the whole reply object; on failure
  // the session is unchanged and the callback receives one Greek message.
  void doLogin(GlobalVars &session, const QString &userName, const QString &password,
               QObject *context, ApiCallback done);

 private:
  ApiClient &m_api;
};

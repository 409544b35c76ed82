#pragma once

#include "core/services/api_client.h"

// The cash-collection and user requests. So far: the user requests of user
// administration.
class MondrelClient {
 public:
  explicit MondrelClient(ApiClient &api) : m_api(api) {}

  // Same check as every request; the no-network message when offline.
  void checkInternetConnection(const GlobalVars &session, QObject *context,
                               std::function<void(std::optional<QString> error)> done) {
    Q_UNUSED(session);
    m_api.checkInternetConnection(context, std::move(done));
  }

  // Each request runs the connectivity check, sends with the session's token
  // (read when the call is made) and delivers the decoded reply, or one
  // Greek message, to `done` exactly once, unless `context` is destroyed
  // first.

  // GET /api/get/users: "data" lists every user with "username", "name",
  // "surname", "role" ("admin", "user" or "deleted") and "office".
  void getUsers(const GlobalVars &session, QObject *context, ApiCallback done);

  // POST /api/auth/register, answered with 201. `registration` holds the
  // texts "username", "password", "confirm_password", "name", "surname",
  // "office" and "role" (the role as the form shows it; see serverRole);
  // they are sent in that order and other keys are not sent. A missing key
  // or a value that is not text fails with the failure text and sends
  // nothing. A refusal's "description" is looked up in the error table.
  void registerUser(const GlobalVars &session, const QJsonObject &registration, QObject *context,
                    ApiCallback done);

  // POST /api/auth/delete {"username"}, answered with 201; refusals as above.
  void deleteUserCallback(const GlobalVars &session, const QString &username, QObject *context,
                          ApiCallback done);

  // The role the server stores for the role text of the registration form:
  // "user" for exactly "Απλός χρήστης", "admin" for anything else.
  static QString serverRole(const QString &formRole);

  static const RequestSpec &getUsersRow();
  static const RequestSpec &registerUserRow();
  static const RequestSpec &deleteUserRow();

 private:
  ApiClient &m_api;
};

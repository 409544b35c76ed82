#include "routes_users.h"

#include <algorithm>

#include "auth_check.h"
#include "json_reply.h"
#include "password_hash.h"
#include "user_store.h"

namespace corvane::server {
namespace {

// The client shows its own messages for exactly these texts.
constexpr const char *kOnlyAdminRegisters = "only the admin can register new users.";
constexpr const char *kRegistrationProblem = "there was a problem with the registration.";

// Longest accepted texts, in bytes of UTF-8: far above any real name, low
// enough that a stored row stays small.
constexpr std::size_t kMaxTextBytes = 200;
constexpr std::size_t kMaxPasswordBytes = 1024;

bool hasControlCharacter(const std::string &text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A registration the client can send and an administrator can later read
// back and sign in with; anything else is refused before a hash is made.
bool acceptableRegistration(const User &user, const std::string &password,
                            const std::string &confirmation) {
  if (password != confirmation) return false;
  if (user.role != kRoleAdmin && user.role != kRoleUser) return false;
  if (password.empty() || password.size() > kMaxPasswordBytes) return false;
  for (const std::string *text : {&user.username, &user.name, &user.surname, &user.office}) {
    if (text->empty() || text->size() > kMaxTextBytes) return false;
  }
  // A user name is typed on one line at the login screen.
  return !hasControlCharacter(user.username);
}

void getUsers(const httplib::Request &request, httplib::Response &response,
              ServerContext &context) {
  requireAdmin(request, context);
  nlohmann::json rows = nlohmann::json::array();
  for (const User &user : listUsers(context.database)) {
    rows.push_back({{"username", user.username},
                    {"name", user.name},
                    {"surname", user.surname},
                    {"role", user.role},
                    {"office", user.office}});
  }
  replyJson(response, 200, {{"code", "success"}, {"data", std::move(rows)}});
}

void registerUser(const httplib::Request &request, httplib::Response &response,
                  ServerContext &context) {
  if (requireUser(request, context).role != kRoleAdmin) throw HttpError(403, kOnlyAdminRegisters);
  const nlohmann::json body = jsonObjectBody(request);
  User user{textField(body, "username"), textField(body, "name"), textField(body, "surname"),
            textField(body, "office"),   textField(body, "role"), {}};
  const std::string password = textField(body, "password");
  if (!acceptableRegistration(user, password, textField(body, "confirm_password"))) {
    throw HttpError(400, kRegistrationProblem);
  }
  // Hashing is slow on purpose: do it before the database lock is taken.
  user.passwordHash = hashPassword(password);
  if (!insertNewUser(context.database, user)) throw HttpError(409, kRegistrationProblem);
  replyJson(response, 201, {{"code", "success"}, {"description", "user registered."}});
}

void deleteUser(const httplib::Request &request, httplib::Response &response,
                ServerContext &context) {
  requireAdmin(request, context);
  const std::string username = textField(jsonObjectBody(request), "username");
  switch (markUserDeleted(context.database, username)) {
    case DeleteOutcome::Deleted:
      replyJson(response, 201, {{"code", "success"}, {"description", "user deleted."}});
      return;
    case DeleteOutcome::NotFound:
      throw HttpError(404, "no such user.");
    case DeleteOutcome::LastAdmin:
      throw HttpError(409, "the last administrator cannot be deleted.");
  }
}

}  // namespace

void addUserRoutes(httplib::Server &server, ServerContext &context) {
  server.Get("/api/get/users",
             [&context](const httplib::Request &request, httplib::Response &response) {
               getUsers(request, response, context);
             });
  server.Post("/api/auth/register",
              [&context](const httplib::Request &request, httplib::Response &response) {
                registerUser(request, response, context);
              });
  server.Post("/api/auth/delete",
              [&context](const httplib::Request &request, httplib::Response &response) {
                deleteUser(request, response, context);
              });
}

}  // namespace corvane::server

#include "routes_auth.h"

#include <memory>

#include "client_liveness.h"
#include "json_reply.h"
#include "login_throttle.h"
#include "password_hash.h"
#include "token_store.h"
#include "user_store.h"

namespace corvane::server {
namespace {

// The client shows its own message for exactly this text.
constexpr const char *kWrongCredentials = "wrong username or password.";
constexpr const char *kThrottled = "too many failed login attempts; try again later.";
constexpr const char *kBusy = "server busy; try again shortly.";

void login(const httplib::Request &request, httplib::Response &response, ServerContext &context,
           LoginThrottle &throttle) {
  const nlohmann::json body = jsonObjectBody(request);
  const std::string username = textField(body, "username");
  const std::string password = textField(body, "password");

  // Checked before the password, so a throttled guess costs no hash.
  const auto wait = throttle.retryAfter(username, request.remote_addr);
  if (wait.count() > 0) {
    replyError(response, 429, kThrottled);
    response.set_header("Retry-After", std::to_string(wait.count()));
    return;
  }
  // One address cannot fill the queue of password checks for everyone.
  if (!throttle.tryEnter(request.remote_addr)) {
    replyError(response, 503, kBusy);
    response.set_header("Retry-After", "1");
    return;
  }
  struct Leave {
    LoginThrottle &throttle;
    const std::string &address;
    ~Leave() { throttle.leave(address); }
  } const leave{throttle, request.remote_addr};
  if (!throttle.awaitTurn(request.remote_addr, clientHasGone, std::chrono::seconds(20))) {
    if (clientHasGone()) throw HttpError(503, "request abandoned");
    replyError(response, 503, kBusy);
    response.set_header("Retry-After", "1");
    return;
  }
  struct EndTurn {
    LoginThrottle &throttle;
    const std::string &address;
    ~EndTurn() { throttle.endTurn(address); }
  } const endTurn{throttle, request.remote_addr};

  const std::optional<User> user = findUser(context.database, username);
  // Every refusal costs one password check and gets the same answer, so the
  // reply tells nothing about which user names exist or were deleted.
  bool passwordMatches = false;
  if (user) {
    passwordMatches = verifyPassword(user->passwordHash, password);
  } else {
    verifyAgainstDummy(password);
  }
  if (!passwordMatches || user->role == kRoleDeleted) {
    throttle.recordFailure(username, request.remote_addr);
    throw HttpError(401, kWrongCredentials);
  }
  throttle.recordSuccess(username);

  // The key says jwt_token because the client reads that name; the value is
  // an opaque random token, not a JWT.
  replyJson(response, 200,
            {{"jwt_token", context.tokens.issue(user->username)},
             {"office", user->office},
             {"role", user->role}});
}

}  // namespace

void addAuthRoutes(httplib::Server &server, ServerContext &context) {
  auto throttle = std::make_shared<LoginThrottle>();
  server.Post("/api/auth/login",
              [&context, throttle](const httplib::Request &request, httplib::Response &response) {
                login(request, response, context, *throttle);
              });
}

}  // namespace corvane::server

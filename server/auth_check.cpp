/*
 * Turns an Authorization header into a signed-in user. bearerToken parses the header, and
 * requireUser resolves the token to its owner through the token store and loads that user;
 * requireAdmin adds a role check on top. Each failure surfaces as HttpError 401 or 403 for the
 * HTTP layer to answer.
 */
#include "auth_check.h"

#include <algorithm>
#include <cctype>

#include "json_reply.h"
#include "token_store.h"

namespace corvane::server {
namespace {

constexpr std::string_view kBlanks = " \t";

// Strips spaces and tabs from both ends; an empty or all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::optional<std::string> bearerToken(std::string_view authorization) {
  constexpr std::string_view kScheme = "bearer";
  authorization = trimmed(authorization);
  // At least one character must follow the scheme, so a bare "Bearer" is refused before anything
  // indexes past its end.
  if (authorization.size() <= kScheme.size()) return std::nullopt;
  const bool schemeMatches =
      std::equal(kScheme.begin(), kScheme.end(), authorization.begin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  // The scheme must be followed by a blank: "BearerX" fails here, while "bearer  abc" passes and
  // trims to the token "abc".
  if (!schemeMatches || kBlanks.find(authorization[kScheme.size()]) == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view token = trimmed(authorization.substr(kScheme.size()));
  // A token with inner blanks, as in "Bearer a b", is refused rather than cut short.
  if (token.empty() || token.find_first_of(kBlanks) != std::string_view::npos) return std::nullopt;
  return std::string(token);
}

User requireUser(const httplib::Request &request, ServerContext &context) {
  const std::string authorization = request.get_header_value("Authorization");
  const auto token = bearerToken(authorization);
  if (!token) throw HttpError(401, "missing bearer token.");
  const auto owner = context.tokens.ownerOf(*token);
  std::optional<User> user;
  if (owner) user = findUser(context.database, *owner);
  if (!user || user->role == kRoleDeleted) throw HttpError(401, "invalid or expired token.");
  return *user;
}

User requireAdmin(const httplib::Request &request, ServerContext &context) {
  User user = requireUser(request, context);
  if (user.role != kRoleAdmin) throw HttpError(403, "action allowed only for admin");
  return user;
}

}  // namespace corvane::server

#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

#include "server_context.h"
#include "user_store.h"

namespace corvane::server {

// The signed-in user named by the header "Authorization: Bearer <token>".
// Throws HttpError 401 when the header is missing or malformed, the token is
// unknown or expired, or its user no longer exists or is deleted.
User requireUser(const httplib::Request &request, ServerContext &context);

// As requireUser, and throws HttpError 403 "action allowed only for admin"
// unless the user's role is exactly "admin".
User requireAdmin(const httplib::Request &request, ServerContext &context);

// The token of an "Authorization" header value: the scheme "Bearer" in any
// case, blanks, then the token. Nothing for any other form.
std::optional<std::string> bearerToken(std::string_view authorization);

}  // namespace corvane::server

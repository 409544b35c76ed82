#pragma once

#include <httplib.h>

#include <cstddef>

#include "server_context.h"

namespace corvane::server {

// Receipts are uploaded as request bodies, so the limit is generous.
inline constexpr std::size_t kMaxRequestBodyBytes = 32 * 1024 * 1024;

// Sets the body limit, the socket options and the JSON replies for errors and
// exceptions. Call it before binding.
void configureHttpServer(httplib::Server &server);

// Adds every route. A new group of routes is one more add...Routes call in here.
void addAllRoutes(httplib::Server &server, ServerContext &context);

}  // namespace corvane::server

#pragma once

#include <httplib.h>

#include "server_context.h"

namespace corvane::server {

// POST /api/auth/login.
void addAuthRoutes(httplib::Server &server, ServerContext &context);

}  // namespace corvane::server

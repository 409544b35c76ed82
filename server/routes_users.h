#pragma once

#include <httplib.h>

#include "server_context.h"

namespace corvane::server {

// GET /api/get/users, POST /api/auth/register, POST /api/auth/delete:
// user administration, for administrators only.
void addUserRoutes(httplib::Server &server, ServerContext &context);

}  // namespace corvane::server

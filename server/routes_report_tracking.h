#pragma once

#include <httplib.h>

#include "server_context.h"

namespace corvane::server {

// The report-tracking endpoints under /api/corvane/: daily registrations of
// protocol numbers, boxes of files, and their histories.
void addReportTrackingRoutes(httplib::Server &server, ServerContext &context);

}  // namespace corvane::server

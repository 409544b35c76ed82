#include "http_server.h"

#include <iostream>

#include "json_reply.h"
#include "routes_auth.h"
#include "routes_report_tracking.h"
#include "routes_users.h"

namespace corvane::server {
namespace {

const char *describeStatus(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "not found";
    case 413:
      return "request body too large";
    case 414:
      return "request address too long";
    default:
      return "request failed";
  }
}

}  // namespace

void configureHttpServer(httplib::Server &server) {
  server.set_payload_max_length(kMaxRequestBodyBytes);
  // httplib's default adds SO_REUSEPORT, which would let a second server
  // share the port silently; a taken port must be an error instead.
  server.set_socket_options([](socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });

  // httplib calls this for every status from 400 up, also after our own
  // handlers; only the replies it makes itself (unknown path, body too large,
  // unreadable request) still lack a body.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request &, httplib::Response &response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        replyError(response, response.status, describeStatus(response.status));
        return httplib::Server::HandlerResponse::Handled;
      }));

  server.set_exception_handler(
      [](const httplib::Request &request, httplib::Response &response, std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const HttpError &refusal) {
          replyError(response, refusal.status(), refusal.what());
        } catch (const std::exception &failure) {
          std::cerr << "corvane-server: internal error in " + request.method + " " + request.path +
                           ": " + failure.what() + "\n";
          replyError(response, 500, "internal error");
        } catch (...) {
          std::cerr << "corvane-server: internal error in " + request.method + " " + request.path +
                           "\n";
          replyError(response, 500, "internal error");
        }
      });
}

void addAllRoutes(httplib::Server &server, ServerContext &context) {
  addAuthRoutes(server, context);
  addReportTrackingRoutes(server, context);
  addUserRoutes(server, context);
}

}  // namespace corvane::server

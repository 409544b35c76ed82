#include "json_reply.h"

namespace corvane::server {

void replyJson(httplib::Response &response, int status, const nlohmann::json &body) {
  response.status = status;
  // Stored texts came in as valid UTF-8 JSON or from the command line; if a
  // command-line text was not UTF-8, replace its bad bytes rather than fail.
  response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       kJsonContentType);
}

void replyError(httplib::Response &response, int status, std::string_view description) {
  replyJson(response, status, {{"description", description}});
}

nlohmann::json jsonObjectBody(const httplib::Request &request) {
  // Parsing without exceptions: a discarded value means malformed input.
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded()) throw HttpError(400, "request body is not valid JSON.");
  if (!body.is_object()) throw HttpError(400, "request body must be a JSON object.");
  return body;
}

std::string textField(const nlohmann::json &object, const std::string &key) {
  const auto found = object.find(key);
  if (found == object.end()) throw HttpError(400, "field \"" + key + "\" is missing.");
  if (!found->is_string()) throw HttpError(400, "field \"" + key + "\" must be text.");
  return found->get<std::string>();
}

}  // namespace corvane::server

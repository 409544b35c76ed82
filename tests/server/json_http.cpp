/*
 * Thin httplib helpers for tests that speak JSON: send issues a GET or a JSON POST and packs the
 * status, Content-Type, raw body and parsed JSON into a JsonReply; postJson serialises a value
 * first, login posts credentials through it, and bearer builds the Authorization header for later
 * calls.
 */
#include "json_http.h"

namespace corvane::server::testing {

std::string JsonReply::description() const {
  if (!json.is_object() || !json.contains("description") || !json["description"].is_string()) {
    return "<no description>";
  }
  return json["description"].get<std::string>();
}

JsonReply send(httplib::Client &client, const std::string &method, const std::string &path,
               const std::string &body, const httplib::Headers &headers) {
  // Every method other than GET is sent as a POST with a JSON content type.
  httplib::Result result =
      method == "GET" ? client.Get(path, headers)
                      : client.Post(path, headers, body, "application/json; charset=UTF-8");
  JsonReply reply;
  // A transport failure leaves status 0 and a null json.
  if (!result) return reply;
  reply.status = result->status;
  reply.contentType = result->get_header_value("Content-Type");
  reply.body = result->body;
  reply.json = nlohmann::json::parse(reply.body, nullptr, false);
  return reply;
}

JsonReply postJson(httplib::Client &client, const std::string &path, const nlohmann::json &body,
                   const httplib::Headers &headers) {
  return send(client, "POST", path, body.dump(), headers);
}

JsonReply login(httplib::Client &client, const std::string &username, const std::string &password) {
  return postJson(client, "/api/auth/login", {{"username", username}, {"password", password}});
}

httplib::Headers bearer(const std::string &token) { return {{"Authorization", "Bearer " + token}}; }

}  // namespace corvane::server::testing

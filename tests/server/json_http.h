#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace corvane::server::testing {

// One HTTP exchange as the tests see it. json is discarded when the body is
// not JSON; status is 0 when the request failed at the transport level.
struct JsonReply {
  int status = 0;
  std::string contentType;
  std::string body;
  nlohmann::json json;

  std::string description() const;
};

JsonReply send(httplib::Client &client, const std::string &method, const std::string &path,
               const std::string &body = {}, const httplib::Headers &headers = {});
JsonReply postJson(httplib::Client &client, const std::string &path, const nlohmann::json &body,
                   const httplib::Headers &headers = {});
JsonReply login(httplib::Client &client, const std::string &username, const std::string &password);

httplib::Headers bearer(const std::string &token);

}  // namespace corvane::server::testing

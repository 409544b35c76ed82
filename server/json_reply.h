#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::server {

inline constexpr const char *kJsonContentType = "application/json; charset=UTF-8";

// Thrown by a handler (or a helper it calls) to end the request with status
// and the reply {"description": description}. The server's exception handler
// turns it into that reply; any other exception becomes a 500.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string &description)
      : std::runtime_error(description), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

void replyJson(httplib::Response &response, int status, const nlohmann::json &body);
void replyError(httplib::Response &response, int status, std::string_view description);

// The request body parsed as a JSON object; throws HttpError 400 otherwise.
nlohmann::json jsonObjectBody(const httplib::Request &request);
// The text under key; throws HttpError 400 when it is missing or not text.
std::string textField(const nlohmann::json &object, const std::string &key);

}  // namespace corvane::server

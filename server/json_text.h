#pragma once

#include <string>
#include <string_view>

namespace corvane::server {

// Appends `text` as a JSON string (quotes included) to `out`: UTF-8 kept as
// it is, quotes, backslashes and control characters escaped, and each
// ill-formed UTF-8 sequence replaced by U+FFFD, so the reply is always
// valid JSON whatever a stored text holds.
void appendJsonString(std::string &out, std::string_view text);

}  // namespace corvane::server

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::server {

// Bounds on what a client may send before any handler runs.
struct RequestLimits {
  std::size_t maxRequestLineBytes = 8 * 1024;
  std::size_t maxHeadBytes = 32 * 1024;  // request line and every header line
  std::size_t maxHeaderLines = 64;
  std::size_t maxBodyBytes = 32 * 1024 * 1024;
};

// What the connection reader makes of a complete request head (request line,
// header lines, empty line).
struct HeadVerdict {
  // 0 when the request may go on to its handler; otherwise the status to
  // answer, with description, after which the connection is closed.
  int status = 0;
  std::string description;
  // The head to hand on: the same lines minus those the API ignores (Range,
  // If-Range) and Expect, which the reader answers itself.
  std::string head;
  std::size_t bodyBytes = 0;
  bool expectsContinue = false;
};

// Where the head ends (just past its empty line) within the bytes received
// so far; nothing when it is still incomplete.
std::optional<std::size_t> headEnd(std::string_view received);

// Checks a complete head against limits: malformed lines and duplicate or
// invalid Content-Length (400), chunked or otherwise transfer-coded bodies
// and bodies without a length (411), compressed bodies (415), too large
// bodies (413), too many or too long header lines (431), too long request
// lines (414), unknown expectations (417).
HeadVerdict inspectRequestHead(std::string_view head, const RequestLimits &limits);

// Checks the bytes of a head still being received, so that an endless head
// is refused as soon as it passes a limit instead of when it ends. Returns a
// verdict with a status when it already broke one, else status 0.
HeadVerdict inspectPartialHead(std::string_view received, const RequestLimits &limits);

}  // namespace corvane::server

/*
 * Checks an incoming HTTP/1.0 or HTTP/1.1 request head before any handler sees it. The connection
 * reader uses headEnd on the bytes received so far to find the empty line that closes the head.
 * While the head is still arriving, inspectPartialHead lets it refuse an oversized head early.
 * Once the head is complete, inspectRequestHead repeats those checks, parses the request line and
 * each header, and rebuilds the head with CR LF line ends. It also decides how many body bytes
 * follow. A nonzero status in the returned verdict means the request is refused.
 */
#include "request_head.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace corvane::server {
namespace {

constexpr std::string_view kBlanks = " \t";

// A text made only of blanks yields an empty view. Worked example: "  12 " gives first 2 and last
// 3, so substr(2, 2) is "12".
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Compares ASCII letters without regard to case. The size check comes first, so std::equal never
// reads past the end of b.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// RFC 9110 token characters, the only ones allowed in methods and header names.
bool isToken(std::string_view text) {
  constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
  });
}

// Tab is exempt because it may appear inside header values. Carriage returns were already stripped
// from line ends by splitLines, so a CR left inside a line counts as a control character here.
bool hasControlCharacters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

// The lines of a head, without their line ends (LF or CR LF).
std::vector<std::string_view> splitLines(std::string_view head) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < head.size()) {
    auto end = head.find('\n', start);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(start, end - start);
    // Only one CR is removed. A line ending in CR CR keeps the second one, and that line is later
    // refused as malformed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

HeadVerdict refuse(int status, std::string description) {
  HeadVerdict verdict;
  verdict.status = status;
  verdict.description = std::move(description);
  return verdict;
}

}  // namespace

// An empty line counts only after the first line, so a leading blank line never ends the head. For
// "GET / HTTP/1.1\r\n\r\n", the first LF sits at index 15 and the line length is 14. The second LF
// sits at 17, giving length 1, or 0 without its CR, so the function returns 18.
std::optional<std::size_t> headEnd(std::string_view received) {
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (received[i] != '\n') continue;
    std::size_t length = i - lineStart;
    if (length > 0 && received[i - 1] == '\r') --length;
    if (length == 0 && lineStart > 0) return i + 1;
    lineStart = i + 1;
  }
  return std::nullopt;
}

HeadVerdict inspectPartialHead(std::string_view received, const RequestLimits &limits) {
  const auto firstLineEnd = received.find('\n');
  // Before any LF arrives, the whole buffer is the request line so far. After that, the first LF's
  // position is its length, including a CR.
  if (firstLineEnd == std::string_view::npos ? received.size() > limits.maxRequestLineBytes
                                             : firstLineEnd > limits.maxRequestLineBytes) {
    return refuse(414, "request address too long");
  }
  const auto lineEnds =
      static_cast<std::size_t>(std::count(received.begin(), received.end(), '\n'));
  // The request line and the empty line come on top of the header lines.
  if (lineEnds > limits.maxHeaderLines + 2) return refuse(431, "too many request header lines");
  if (received.size() > limits.maxHeadBytes) {
    return refuse(431, "request header fields too large");
  }
  return {};
}

HeadVerdict inspectRequestHead(std::string_view head, const RequestLimits &limits) {
  // Running the partial checks again means a head that arrived in a single read still faces every
  // limit.
  if (HeadVerdict early = inspectPartialHead(head, limits); early.status != 0) return early;
  const std::vector<std::string_view> lines = splitLines(head);
  if (lines.empty()) return refuse(400, "bad request");
  // Every line after the request line is a header line.
  if (lines.size() - 1 > limits.maxHeaderLines) return refuse(431, "too many request header lines");

  // Request line: METHOD SP TARGET SP VERSION, nothing more.
  const std::string_view requestLine = lines.front();
  const auto firstSpace = requestLine.find(' ');
  const auto lastSpace = requestLine.rfind(' ');
  // When firstSpace equals lastSpace, the line has only one space. Any extra spaces end up inside
  // the target and are refused below. For example, "GET /a b HTTP/1.1" gives the target "/a b".
  if (firstSpace == std::string_view::npos || firstSpace == lastSpace ||
      hasControlCharacters(requestLine)) {
    return refuse(400, "malformed request line");
  }
  const std::string_view method = requestLine.substr(0, firstSpace);
  const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string_view version = requestLine.substr(lastSpace + 1);
  if (!isToken(method) || target.empty() ||
      target.find_first_of(kBlanks) != std::string_view::npos) {
    return refuse(400, "malformed request line");
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    return refuse(505, "HTTP version not supported");
  }

  HeadVerdict verdict;
  // Lines that arrived with LF alone are rewritten with CR LF, so the rebuilt head can slightly
  // exceed this reservation.
  verdict.head.reserve(head.size());
  verdict.head.append(requestLine).append("\r\n");
  int contentLengths = 0;
  std::optional<std::size_t> contentLength;
  bool transferCoded = false;
  bool compressed = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // A line beginning with a blank would be a folded continuation, and it is refused rather than
    // joined to the previous line.
    if (line.empty() || kBlanks.find(line.front()) != std::string_view::npos) {
      return refuse(400, "malformed header line");
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon)) ||
        hasControlCharacters(line)) {
      return refuse(400, "malformed header line");
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (sameName(name, "Content-Length")) {
      // A second Content-Length is refused even when it repeats the same value.
      if (++contentLengths > 1) return refuse(400, "duplicate Content-Length");
      // At most 15 digits keeps the value below 10^15, far inside what std::stoull can return.
      // Leading zeros are accepted.
      if (value.empty() || value.size() > 15 ||
          !std::all_of(value.begin(), value.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return refuse(400, "invalid Content-Length");
      }
      contentLength = std::stoull(std::string(value));
    } else if (sameName(name, "Transfer-Encoding")) {
      // Any Transfer-Encoding value counts. The refusal comes only after the loop, so a malformed
      // later line is reported first.
      transferCoded = true;
    } else if (sameName(name, "Content-Encoding")) {
      if (!value.empty() && !sameName(value, "identity")) compressed = true;
    } else if (sameName(name, "Expect")) {
      // Expect is left out of the rebuilt head; expectsContinue tells the reader to answer it.
      if (!sameName(value, "100-continue")) return refuse(417, "unsupported expectation");
      verdict.expectsContinue = true;
      continue;
    } else if (sameName(name, "Range") || sameName(name, "If-Range")) {
      // Replies are whole JSON documents; a fragment of one is useless.
      continue;
    }
    // Every header not skipped above is copied with CR LF, whatever line end it arrived with.
    verdict.head.append(line).append("\r\n");
  }
  verdict.head.append("\r\n");

  // After the loop the refusals are checked in a fixed order: transfer coding (411), compression
  // (415), a body method without a length (411), then size (413).
  if (transferCoded) {
    return refuse(411,
                  "chunked or transfer-coded request bodies are not accepted; "
                  "send the body with a Content-Length");
  }
  if (compressed) return refuse(415, "compressed request bodies are not accepted");
  // Method names are compared with case. A GET that carries a Content-Length still gets that body
  // length.
  const bool takesBody = method == "POST" || method == "PUT" || method == "PATCH";
  if (takesBody && !contentLength) {
    return refuse(411, "a request body needs a Content-Length");
  }
  if (contentLength && *contentLength > limits.maxBodyBytes) {
    return refuse(413, "request body too large");
  }
  // Without a Content-Length, the request has no body bytes.
  verdict.bodyBytes = contentLength.value_or(0);
  return verdict;
}

}  // namespace corvane::server

/*
 * Turns a UTF-8 XML stream from a QIODevice into a sequence of tokens (start element, end element,
 * characters, end of document, invalid) while checking well-formedness: characters, names,
 * references, namespace declarations, duplicate attributes and a single root element. next() reads
 * chunks into m_buffer and sends the bytes at m_pos to scanText or scanMarkup. A scan that runs
 * out of bytes returns NeedMore; completeToken then reads on until the token's terminator is
 * buffered and the scan is retried from the token's start. Namespace bindings are per-prefix
 * stacks with a log, so closing an element undoes exactly its declarations. Names, text and
 * attribute values are views into the buffer or internal strings, so they hold only until the
 * following call to next().
 */
#include "core/spreadsheet/xml_scanner.h"

#include "core/spreadsheet/zip_entry_device.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Bytes asked of the device per refill; the buffer grows to the kept partial token plus this much.
constexpr qint64 kChunkBytes = 256 * 1024;
// Bounds on what the scanner keeps beyond the token being scanned, far above
// what real workbooks use.
constexpr size_t kMaxNamespaces = 10'000;    // distinct namespace URIs of one part
constexpr size_t kMaxNameBytes = 4096;       // a qualified name, a namespace URI
constexpr size_t kMaxAttributes = 10'000;    // attributes of one element
constexpr size_t kMaxBindings = 10'000;      // namespace declarations in scope
// The prefix xml must be bound to this URI and no other prefix may be; finishStartTag enforces
// both directions.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// No prefix may be bound to this URI, checked in finishStartTag.
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Byte classes. Plain bytes need no attention in the context the table is for.
enum : unsigned char { kPlain = 0, kSpecial = 1, kControl = 2, kHigh = 3 };

using ByteTable = std::array<unsigned char, 256>;

// Each byte of 0x80 and above is kHigh, the start of a UTF-8 sequence for checkUtf8. C0 controls
// other than tab, LF and CR are kControl, never allowed in XML. Every other byte is plain, except
// the bytes in `special`, which override the class: '\r' is plain by the first loop but kSpecial
// in all three tables.
constexpr ByteTable makeTable(std::string_view special) {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80) table[c] = kHigh;
    else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') table[c] = kControl;
    else table[c] = kPlain;
  }
  for (const char c : special) table[static_cast<unsigned char>(c)] = kSpecial;
  return table;
}

// In text, '<' ends the run, '&' and '\r' need decoding or line-end normalizing, and ']' is
// checked for "]]>".
constexpr ByteTable kTextBytes = makeTable("<&]\r");
// In attribute values, '<' is refused, '&' is decoded, tab, LF and CR become spaces, and either
// quote may close the value.
constexpr ByteTable kValueBytes = makeTable("<&\t\n\r\"'");
// Only controls and high bytes matter to checkChars, so just the default classes plus '\r' are
// needed.
constexpr ByteTable kRawBytes = makeTable("\r");  // comments, CDATA, processing instructions

// Name characters: ASCII letters, digits, '-', '.', '_', ':' and any non-ASCII
// character (checked as UTF-8 separately).
constexpr std::array<bool, 256> makeNameTable(bool start) {
  // With start true, digits, '-' and '.' are left out, so "1a" or "-a" fails kNameStart while "a1"
  // passes kNameChar.
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
               c >= 0x80 || (!start && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
  }
  return table;
}
constexpr std::array<bool, 256> kNameStart = makeNameTable(true);
constexpr std::array<bool, 256> kNameChar = makeNameTable(false);

// Reads the byte as unsigned, so bytes of 0x80 and above index the tables at 128..255 rather than
// at a negative position.
inline unsigned char byteAt(const char *p) { return static_cast<unsigned char>(*p); }

// The four XML white-space characters; no other byte counts.
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the bytes available at `p` (up to `end`) begin like `literal`.
bool startsLike(const char *p, const char *end, std::string_view literal) {
  // Only the bytes up to `end` are compared, so a prefix cut by the buffer still matches: "<!-" at
  // the end of the buffer starts like "<!--". Callers check the length separately before acting on
  // it.
  const size_t n = std::min<size_t>(end - p, literal.size());
  return std::memcmp(p, literal.data(), n) == 0;
}

// Null both when the range is shorter than `needle` and when it holds no match, since std::search
// returns `end` on a miss.
const char *find(const char *begin, const char *end, std::string_view needle) {
  if (end - begin < static_cast<ptrdiff_t>(needle.size())) return nullptr;
  const char *hit = std::search(begin, end, needle.begin(), needle.end());
  return hit == end ? nullptr : hit;
}

// Encodes one code point of at most U+10FFFF as 1 to 4 bytes. For U+00E9: 0xC0 | (0xE9 >> 6) gives
// 0xC3, then 0x80 | (0xE9 & 0x3F) gives 0xA9.
void appendUtf8(std::string *out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// XML 1.0 characters: tab, LF, CR and the ranges that leave out the other C0 controls, the
// surrogates and U+FFFE and U+FFFF.
bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Folds only ASCII A-Z; other bytes must match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}


// The length of the UTF-8 sequence at `p` (adding its UTF-16 length to
// `units`), 0 when it is invalid or no XML character, -1 when `end` cuts it.
int checkUtf8(const char *p, const char *end, size_t *units) {
  const unsigned char c = byteAt(p);
  int length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 leads would be overlong two-byte forms, and F5 and above would exceed U+10FFFF, so
  // they are refused along with stray continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    // After E0 the second byte must be A0 or more, else the three-byte form is overlong; after ED
    // it may be at most 9F, which shuts out U+D800..U+DFFF.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    // F0 needs a second byte of 90 or more to avoid overlong forms; F4 allows at most 8F, capping
    // the value at U+10FFFF.
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Only the first continuation byte has the narrowed range. With "E2 28" at the end of the
  // buffer, 0x28 is below 0x80, so 0 is returned rather than -1 and no more input is awaited.
  if (end - p < length) {
    // Check what is there, so that a sequence known to be bad is refused now.
    for (int i = 1; i < end - p; ++i) {
      const unsigned char next = byteAt(p + i);
      if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    }
    return -1;
  }
  const unsigned char second = byteAt(p + 1);
  if (second < low || second > high) return 0;
  for (int i = 2; i < length; ++i)
    if ((byteAt(p + i) & 0xC0) != 0x80) return 0;
  // U+FFFE and U+FFFF are no XML characters.
  if (c == 0xEF && second == 0xBF && byteAt(p + 2) >= 0xBE) return 0;
  *units += length == 4 ? 2 : 1;
  return length;
}

// Checks that [begin, end) holds only XML characters.
bool checkChars(const char *begin, const char *end, size_t *units) {
  // A sequence cut by `end` fails like an invalid one, because callers pass ranges whose end is a
  // known terminator.
  for (const char *p = begin; p < end;) {
    const unsigned char kind = kRawBytes[byteAt(p)];
    if (kind == kControl) return false;
    if (kind == kHigh) {
      const int length = checkUtf8(p, end, units);
      if (length <= 0) return false;
      p += length;
    } else {
      ++p;
      ++*units;
    }
  }
  return true;
}

// Decodes the reference at `p` ('&') into `out`: the bytes it takes, 0 when
// it is invalid, -1 when `end` cuts it.
int decodeReference(const char *&p, const char *end, std::string *out, size_t *units) {
  // At most 13 bytes from the '&' are searched for the ';'.
  constexpr ptrdiff_t kLongest = 12;  // "&#x0010FFFF;"
  const char *limit = std::min(end, p + kLongest + 1);
  const char *semicolon = static_cast<const char *>(std::memchr(p, ';', limit - p));
  // Without a ';': -1 only when the buffer ended within the 12 bytes, so more input might still
  // supply it; otherwise 0. A reference longer than 12 bytes, for instance one with extra leading
  // zeros, is refused. `p` moves only on success.
  if (semicolon == nullptr) return limit == end && end - p <= kLongest ? -1 : 0;
  const std::string_view name(p + 1, semicolon - p - 1);
  char32_t c = 0;
  if (name == "lt") c = '<';
  else if (name == "gt") c = '>';
  else if (name == "amp") c = '&';
  else if (name == "apos") c = '\'';
  else if (name == "quot") c = '"';
  else if (name.size() >= 2 && name[0] == '#') {
    // Only a lowercase 'x' marks hex; "&#X41;" fails because 'X' is no decimal digit.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (const char d : digits) {
      int value;
      if (d >= '0' && d <= '9') value = d - '0';
      else if (hex && d >= 'a' && d <= 'f') value = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F') value = d - 'A' + 10;
      else return 0;
      c = c * (hex ? 16 : 10) + value;
      // Checked after each digit, so `c` never exceeds 0x10FFFF before the next multiply and
      // cannot wrap.
      if (c > 0x10FFFF) return 0;
    }
    // "&#0;" and "&#xD800;" are well-formed numbers but no XML characters, so they are refused.
    if (!isXmlChar(c)) return 0;
  } else {
    return 0;  // no other entity is declared
  }
  appendUtf8(out, c);
  *units += c >= 0x10000 ? 2 : 1;
  const int length = static_cast<int>(semicolon + 1 - p);
  p = semicolon + 1;
  return length;
}

// Scans a name at `p`: its end, or null when `end` cuts it; `colon` is the
// first ':' in it (or null), `valid` false when it is no name.
const char *scanName(const char *p, const char *end, const char **colon, bool *valid) {
  *colon = nullptr;
  *valid = true;
  // An empty range is reported as cut, so the caller asks for more input.
  if (p == end) return nullptr;
  if (!kNameStart[byteAt(p)]) {
    *valid = false;
    return p;
  }
  size_t units = 0;
  while (p < end && kNameChar[byteAt(p)]) {
    // A second colon makes the name invalid, so callers can rely on at most one.
    if (*p == ':') {
      if (*colon != nullptr) {
        *valid = false;
        return p;
      }
      *colon = p;
    }
    // kNameChar accepts every high byte, so each non-ASCII sequence is validated here; the unit
    // count is discarded.
    if (byteAt(p) >= 0x80) {
      const int length = checkUtf8(p, end, &units);
      if (length < 0) return nullptr;
      if (length == 0) {
        *valid = false;
        return p;
      }
      p += length;
    } else {
      ++p;
    }
  }
  // A name that reaches the end of the buffer is reported as cut, since the next byte could
  // continue it.
  return p == end ? nullptr : p;
}


// Scans an attribute value up to its closing `quote`. Plain values stay in
// the buffer (p left at the quote); others are decoded into `out` (p past
// the quote). Token when done.
enum class ValueScan { Done, NeedMore, Error };

// `decoded` turns true at the first byte that must change (a reference or white space). The plain
// bytes before it are copied to `out` and from then on every byte goes there. Plain values return
// Done at the closing quote, which the caller steps over.
ValueScan scanValue(const char *&p, const char *end, char quote, std::string *out, bool *decoded,
                    size_t *units) {
  const char *begin = p;
  *decoded = false;
  for (;;) {
    const char *run = p;
    while (p < end && kValueBytes[byteAt(p)] == kPlain) ++p;
    if (*decoded) out->append(run, p);
    // The value is cut by the buffer end; scanStartTag clears m_scratch and rescans the whole tag
    // after more is read.
    if (p == end) return ValueScan::NeedMore;
    const char c = *p;
    const unsigned char kind = kValueBytes[byteAt(p)];
    if (c == quote) {
      if (!*decoded) return ValueScan::Done;
      ++p;
      return ValueScan::Done;
    }
    if (kind == kHigh) {
      const int length = checkUtf8(p, end, units);
      // A sequence cut at the buffer end waits for more input; an invalid one is an error.
      if (length < 0) return ValueScan::NeedMore;
      if (length == 0) return ValueScan::Error;
      if (*decoded) out->append(p, length);
      p += length;
      continue;
    }
    // A raw '<' or a control byte is not allowed in a value.
    if (kind == kControl || c == '<') return ValueScan::Error;
    // Only `quote` closes the value, so the other kind of quote is kept as a literal byte.
    if (c == '"' || c == '\'') {  // the other quote
      if (*decoded) out->push_back(c);
      ++p;
      continue;
    }
    if (!*decoded) {
      *decoded = true;
      out->append(begin, p);
    }
    if (c == '&') {
      const int length = decodeReference(p, end, out, units);
      if (length < 0) return ValueScan::NeedMore;
      if (length == 0) return ValueScan::Error;
    } else {  // white space becomes a space; "\r\n" one space
      out->push_back(' ');
      // A '\r' at the very end of the buffer waits for more input, so a "\r\n" split across reads
      // still yields one space rather than two.
      if (c == '\r' && p + 1 < end && p[1] == '\n') ++p;
      else if (c == '\r' && p + 1 == end) return ValueScan::NeedMore;
      ++p;
    }
  }
}

}  // namespace

// With a cell limit of 32767 characters the longest token allowed would be 32767 * 8 + 65536 =
// 327672 bytes.
XmlScanner::XmlScanner(QIODevice *device, const ReadLimits &limits)
    : m_device(device),
      // A character takes at most 4 bytes; references such as "&#10;" more, so leave room.
      m_maxToken(limits.maxCellChars * 8 + 64 * 1024),
      m_chunkBytes(kChunkBytes),
      m_maxDepth(limits.maxXmlDepth) {
  m_xmlNamespace = namespaceId(kXmlNamespace);
  // The xml prefix is bound before any input; clearing the log keeps unbindTo from ever popping
  // it.
  bind("xml", m_xmlNamespace);
  m_bindingLog.clear();  // never unbound
}

// The empty URI always maps to 0, meaning no namespace; other URIs are numbered from 1 in the
// order first seen, and a repeated URI gets its earlier id.
int XmlScanner::namespaceId(std::string_view uri) {
  if (uri.empty()) return 0;
  const auto found = m_namespaceIds.find(uri);
  if (found != m_namespaceIds.end()) return found->second;
  const int id = static_cast<int>(m_namespaceIds.size()) + 1;
  m_namespaceIds.emplace(std::string(uri), id);
  return id;
}

// Matches only unprefixed attributes; the pointer is into m_attributes and holds until the next
// token.
const std::string_view *XmlScanner::attribute(std::string_view name) const {
  for (const Attribute &attribute : m_attributes)
    if (attribute.prefix.empty() && attribute.name == name) return &attribute.value;
  return nullptr;
}

// Matches by resolved namespace id and local name, so any prefix bound to the same URI finds the
// attribute.
const std::string_view *XmlScanner::attribute(int namespaceId, std::string_view name) const {
  for (const Attribute &attribute : m_attributes)
    if (attribute.namespaceId == namespaceId && attribute.name == name) return &attribute.value;
  return nullptr;
}

bool XmlScanner::refill() {
  // The unread bytes [m_pos, m_end) are the start of an unfinished token and are moved to the
  // buffer's front before reading after them.
  const size_t keep = m_end - m_pos;
  // Refusing once the kept bytes exceed m_maxToken bounds memory for a token that never ends.
  if (keep > static_cast<size_t>(m_maxToken)) {
    fail(ReadFailure::TooLarge);
    return false;
  }
  if (keep > 0 && m_pos > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_pos, keep);
  m_pos = 0;
  m_end = keep;
  // The buffer only grows, to the kept bytes plus one chunk.
  if (m_buffer.size() < keep + m_chunkBytes) m_buffer.resize(keep + m_chunkBytes);
  const qint64 got = m_device->read(m_buffer.data() + keep, m_chunkBytes);
  // A read of zero or less ends input; failureAtEndOfRead decides whether that was an error. A
  // clean end returns true so the scans can see m_eof.
  if (got <= 0) {
    if (const ReadFailure failure = failureAtEndOfRead(m_device, got); failure != ReadFailure::None)
      fail(failure);
    m_eof = true;
    return m_failure == ReadFailure::None;
  }
  m_end += got;
  return true;
}

// Reads on until the end of the token at m_pos is in the buffer (or the input
// ends, which the scan then reports).
bool XmlScanner::completeToken() {
  // m_scanned is an offset from m_pos; refill moves the token to the front without changing
  // offsets within it, so the search resumes where it stopped.
  for (;;) {
    const char *begin = m_buffer.data() + m_pos;
    const char *end = m_buffer.data() + m_end;
    const char *from = begin + m_scanned;
    bool found = false;
    size_t overlap = 0;  // bytes of a terminator that may straddle the end
    // A text run ends at the next '<'.
    if (*begin != '<') {
      found = std::memchr(from, '<', end - from) != nullptr;
    } else if (end - begin < 9) {
      // Too short to tell what it is: read more, scan from the start.
      if (m_eof) {
        m_complete = true;
        return true;
      }
      if (!refill()) return false;
      continue;
    } else if (startsLike(begin, end, "<!--")) {
      // Searching from after the opener keeps its dashes from being reused: "<!-->" does not close
      // itself.
      found = find(std::max(begin + 4, from), end, "-->") != nullptr;
      // The last bytes are searched again after a refill because the "-->" may straddle it.
      overlap = 2;
    } else if (startsLike(begin, end, "<![CDATA[")) {
      found = find(std::max(begin + 9, from), end, "]]>") != nullptr;
      overlap = 2;
    } else if (startsLike(begin, end, "<?")) {
      found = find(std::max(begin + 2, from), end, "?>") != nullptr;
      overlap = 1;
    } else if (begin[1] == '!') {
      found = true;  // refused by the scan
    } else {
      // A tag ends at '>' outside quotes; a '<' anywhere in it is malformed,
      // which the scan then reports, so the tag is complete enough there too.
      for (const char *p = std::max(from, begin + 1); p < end; ++p) {
        const char c = *p;
        if (c == '<') {
          found = true;
          break;
        }
        if (m_quote) {
          if (c == m_quote) m_quote = 0;
        } else if (c == '"' || c == '\'') {
          m_quote = c;
        } else if (c == '>') {
          found = true;
          break;
        }
      }
    }
    if (found) {
      m_complete = true;
      return true;
    }
    // m_scanned never moves back and stops `overlap` bytes short of the end, for a terminator that
    // may straddle the refill.
    m_scanned = std::max<size_t>(m_scanned, (end - begin) > static_cast<ptrdiff_t>(overlap)
                                                ? (end - begin) - overlap
                                                : 0);
    // At the end of input the token is marked complete, so the scan's next NeedMore becomes
    // Damaged.
    if (m_eof) {
      m_complete = true;
      return true;
    }
    if (!refill()) return false;
  }
}

XmlScanner::Token XmlScanner::next() {
  // A failure is sticky: every later call returns Invalid.
  if (m_failure != ReadFailure::None) return Token::Invalid;
  // The previous EndElement's pop is deferred to here, so its m_name, a view into m_openNames,
  // stayed valid until this call.
  if (m_popPending) popElement();
  // For an empty element "<a/>" the StartElement was returned first; this call yields its
  // EndElement without reading input.
  if (m_pendingEnd) {
    m_pendingEnd = false;
    const Open &open = m_open.back();
    m_name = std::string_view(m_openNames).substr(open.localOffset, open.nameSize - (open.localOffset - open.nameOffset));
    m_elementNamespace = open.namespaceId;
    --m_depth;
    m_popPending = true;
    if (m_depth == 0) m_rootClosed = true;
    return Token::EndElement;
  }
  for (;;) {
    if (!m_bomChecked) {
      // The byte-order mark check waits for three bytes unless the input ends first.
      if (m_end - m_pos < 3 && !m_eof) {
        if (!refill()) return Token::Invalid;
        continue;
      }
      m_bomChecked = true;
      if (m_end - m_pos >= 3 && std::memcmp(m_buffer.data() + m_pos, "\xEF\xBB\xBF", 3) == 0)
        m_pos += 3;  // byte-order mark
    }
    if (m_pos == m_end) {
      if (!m_eof) {
        if (!refill()) return Token::Invalid;
        continue;
      }
      // Input that ends is complete only after the root closed; an empty document or an open
      // element is damaged.
      if (m_rootClosed) return Token::EndDocument;
      fail(ReadFailure::Damaged);
      return Token::Invalid;
    }
    const Step step = m_buffer[m_pos] == '<' ? scanMarkup() : scanText();
    // The first NeedMore reads on until the token is complete; a NeedMore after that means the
    // token can never finish.
    if (step == Step::NeedMore) {
      if (m_complete) {
        fail(ReadFailure::Damaged);  // the token ends in the middle: truncated or malformed
        return Token::Invalid;
      }
      if (!completeToken()) return Token::Invalid;
      continue;
    }
    // Per-token state is reset after every consumed step; clearing m_atStart means only the first
    // construct may be an XML declaration.
    m_complete = false;
    m_scanned = 0;
    m_quote = 0;
    m_atStart = false;
    if (step == Step::Error) {
      fail(ReadFailure::Damaged);
      return Token::Invalid;
    }
    // Skip steps (comments, processing instructions, white space outside the root) loop on to the
    // next construct.
    if (step == Step::Token) return m_token;
  }
}

// Called just after a StartElement, when m_depth counts that element. After "<a>" the depth is 1;
// its EndElement brings it to 0, below 1, so true is returned. An empty element ends on the very
// next call.
bool XmlScanner::skipElement() {
  const int depth = m_depth;
  for (;;) {
    const Token token = next();
    if (token == Token::Invalid || token == Token::EndDocument) return false;
    if (token == Token::EndElement && m_depth < depth) return true;
  }
}




XmlScanner::Step XmlScanner::scanText() {
  const char *begin = m_buffer.data() + m_pos;
  const char *bufferEnd = m_buffer.data() + m_end;
  // Without a '<' in the buffer the text may continue, unless input has ended.
  const char *end = static_cast<const char *>(std::memchr(begin, '<', bufferEnd - begin));
  if (end == nullptr) {
    if (!m_eof) return Step::NeedMore;
    end = bufferEnd;
  }
  if (m_depth == 0) {
    // Outside the root element only white space may stand.
    for (const char *p = begin; p < end; ++p)
      if (!isSpace(*p)) return Step::Error;
    m_pos = end - m_buffer.data();
    return Step::Skip;
  }
  // UTF-16 units of the decoded text, stored in m_textUnits.
  size_t units = 0;
  const char *p = begin;
  bool decode = false;
  // Text with no '&' or '\r' is returned as a view into the buffer without copying.
  while (p < end) {
    const unsigned char kind = kTextBytes[byteAt(p)];
    if (kind == kPlain) {
      ++p;
      ++units;
    } else if (kind == kHigh) {
      const int length = checkUtf8(p, end, &units);
      if (length <= 0) return Step::Error;
      p += length;
    } else if (kind == kControl) {
      return Step::Error;
    } else if (*p == ']') {
      // "]]>" may not stand in text; `end` is the next '<', so any such sequence lies wholly in
      // the run.
      if (end - p >= 3 && p[1] == ']' && p[2] == '>') return Step::Error;
      ++p;
      ++units;
    } else {
      decode = true;  // '&' or '\r'
      break;
    }
  }
  if (!decode) {
    m_text = std::string_view(begin, end - begin);
  } else {
    // The plain prefix is copied, then the rest decoded into m_textBuffer.
    m_textBuffer.assign(begin, p);
    while (p < end) {
      const unsigned char kind = kTextBytes[byteAt(p)];
      if (kind == kPlain) {
        m_textBuffer.push_back(*p++);
        ++units;
      } else if (kind == kHigh) {
        const int length = checkUtf8(p, end, &units);
        if (length <= 0) return Step::Error;
        m_textBuffer.append(p, length);
        p += length;
      } else if (kind == kControl) {
        return Step::Error;
      } else if (*p == '&') {
        if (decodeReference(p, end, &m_textBuffer, &units) <= 0) return Step::Error;
      } else if (*p == '\r') {
        // Line ends are normalized: "\r\n" and a lone '\r' both become '\n'.
        m_textBuffer.push_back('\n');
        ++units;
        ++p;
        if (p < end && *p == '\n') ++p;
      } else {  // ']'
        if (end - p >= 3 && p[1] == ']' && p[2] == '>') return Step::Error;
        m_textBuffer.push_back(*p++);
        ++units;
      }
    }
    // m_text views m_textBuffer, which the next decoded text or CDATA section overwrites.
    m_text = m_textBuffer;
  }
  m_textUnits = static_cast<qint64>(units);
  m_pos = end - m_buffer.data();
  m_token = Token::Characters;
  return Step::Token;
}

XmlScanner::Step XmlScanner::scanMarkup() {
  const char *begin = m_buffer.data() + m_pos;
  const char *end = m_buffer.data() + m_end;
  // Two bytes are needed to choose the kind of markup.
  if (end - begin < 2) return Step::NeedMore;
  switch (begin[1]) {
    case '/':
      return scanEndTag();
    case '?':
      return scanProcessingInstruction();
    case '!':
      // startsLike matches a cut prefix, so "<!-" at the buffer end asks for more rather than
      // failing.
      if (startsLike(begin, end, "<!--")) return end - begin < 4 ? Step::NeedMore : scanComment();
      if (startsLike(begin, end, "<![CDATA[")) return end - begin < 9 ? Step::NeedMore : scanCData();
      return Step::Error;  // a DTD, or nothing XML knows
    default:
      return scanStartTag();
  }
}



// The whole tag is scanned again from its '<' after each NeedMore; nothing is kept from a partial
// pass.
XmlScanner::Step XmlScanner::scanStartTag() {
  const char *tag = m_buffer.data() + m_pos;
  const char *end = m_buffer.data() + m_end;
  const char *colon = nullptr;
  bool valid = true;
  const char *p = scanName(tag + 1, end, &colon, &valid);
  if (!valid) return Step::Error;
  if (p == nullptr) return Step::NeedMore;
  const std::string_view qname(tag + 1, p - tag - 1);
  // A colon at the start or end of the name, as in "<:a>" or "<a:>", is refused.
  if (colon != nullptr && (colon == tag + 1 || colon == p - 1)) return Step::Error;
  if (qname.size() > kMaxNameBytes) {
    fail(ReadFailure::TooLarge);
    return Step::Error;
  }
  // Per-tag state; m_attributes, m_decodedValues and m_scratch describe only the current tag.
  m_attributes.clear();
  m_decodedValues.clear();
  m_scratch.clear();
  bool empty = false;
  bool declarations = false;  // an attribute named xmlns or xmlns:...
  for (;;) {
    // Used to require white space before each attribute: `<a x="1"y="2">` is refused at the 'y'.
    const char *beforeSpace = p;
    while (p < end && isSpace(*p)) ++p;
    if (p == end) return Step::NeedMore;
    if (*p == '>') {
      ++p;
      break;
    }
    if (*p == '/') {
      if (p + 1 == end) return Step::NeedMore;
      if (p[1] != '>') return Step::Error;
      p += 2;
      empty = true;
      break;
    }
    if (p == beforeSpace) return Step::Error;  // attributes are separated by white space
    const char *nameBegin = p;
    const char *attributeColon = nullptr;
    p = scanName(p, end, &attributeColon, &valid);
    if (!valid) return Step::Error;
    if (p == nullptr) return Step::NeedMore;
    if (static_cast<size_t>(p - nameBegin) > kMaxNameBytes || m_attributes.size() >= kMaxAttributes) {
      fail(ReadFailure::TooLarge);
      return Step::Error;
    }
    Attribute attribute;
    if (attributeColon != nullptr) {
      if (attributeColon == nameBegin || attributeColon == p - 1) return Step::Error;
      attribute.prefix = std::string_view(nameBegin, attributeColon - nameBegin);
      attribute.name = std::string_view(attributeColon + 1, p - attributeColon - 1);
    } else {
      attribute.name = std::string_view(nameBegin, p - nameBegin);
    }
    // Any name starting with "xmlns" sets the flag, even "xmlnsx"; finishStartTag decides exactly
    // which are declarations.
    if (p - nameBegin >= 5 && std::memcmp(nameBegin, "xmlns", 5) == 0) declarations = true;
    while (p < end && isSpace(*p)) ++p;
    if (p == end) return Step::NeedMore;
    if (*p++ != '=') return Step::Error;
    while (p < end && isSpace(*p)) ++p;
    if (p == end) return Step::NeedMore;
    const char quote = *p++;
    if (quote != '"' && quote != '\'') return Step::Error;
    // Where this value's decoded bytes start in m_scratch.
    const size_t scratchStart = m_scratch.size();
    const char *valueBegin = p;
    bool decoded = false;
    size_t units = 0;
    const ValueScan scan = scanValue(p, end, quote, &m_scratch, &decoded, &units);
    if (scan == ValueScan::NeedMore) return Step::NeedMore;
    if (scan == ValueScan::Error) return Step::Error;
    if (decoded) {
      // Its place in m_scratch, which may still move: set once the tag is read.
      m_decodedValues.push_back({m_attributes.size(), scratchStart, m_scratch.size() - scratchStart});
    } else {
      // A plain value is a view into the buffer, and p is stepped past its closing quote.
      attribute.value = std::string_view(valueBegin, p - valueBegin);
      ++p;  // the closing quote
    }
    m_attributes.push_back(attribute);
  }
  // Set only after every value is appended, because m_scratch may reallocate while growing.
  for (const DecodedValue &value : m_decodedValues)
    m_attributes[value.attribute].value = std::string_view(m_scratch).substr(value.offset, value.size);
  m_pos = p - m_buffer.data();
  return finishStartTag(qname, empty, declarations);
}

// The namespace id a prefix ("" for the default namespace) stands for, -1 when undeclared.
int XmlScanner::resolvePrefix(std::string_view prefix) {
  // A small cache slot chosen by length and first byte; a collision just overwrites the slot, and
  // misses are cached as -1 too.
  CachedPrefix &cached =
      m_prefixCache[(prefix.size() * 31 + (prefix.empty() ? 0 : byteAt(prefix.data()))) % m_prefixCache.size()];
  if (cached.valid && cached.prefix == prefix) return cached.id;
  const auto found = m_bindings.find(prefix);
  cached.prefix.assign(prefix);
  // The innermost declaration is the last one on the prefix's stack.
  cached.id = found == m_bindings.end() ? -1 : found->second.back();
  cached.valid = true;
  return cached.id;
}

// Pushing onto the prefix's stack makes an inner declaration shadow an outer one; the log lets
// unbindTo pop in reverse order. Every cache entry is cleared because any prefix may now resolve
// differently.
void XmlScanner::bind(std::string_view prefix, int namespaceId) {
  auto found = m_bindings.find(prefix);
  if (found == m_bindings.end()) found = m_bindings.emplace(std::string(prefix), std::vector<int>()).first;
  found->second.push_back(namespaceId);
  m_bindingLog.emplace_back(prefix);
  for (CachedPrefix &cached : m_prefixCache) cached.valid = false;
}

// Removes the bindings made after `mark` (the innermost ones).
void XmlScanner::unbindTo(size_t mark) {
  // Entries are popped newest first; an emptied stack is erased, so the prefix then resolves to -1
  // as undeclared.
  if (m_bindingLog.size() <= mark) return;
  for (size_t i = m_bindingLog.size(); i > mark; --i) {
    auto found = m_bindings.find(m_bindingLog[i - 1]);
    found->second.pop_back();
    if (found->second.empty()) m_bindings.erase(found);
  }
  m_bindingLog.resize(mark);
  for (CachedPrefix &cached : m_prefixCache) cached.valid = false;
}

XmlScanner::Step XmlScanner::finishStartTag(std::string_view qname, bool empty, bool declarations) {
  // Once the root closed, a start tag would be a second root element.
  if (m_rootClosed) return Step::Error;  // a second root element
  if (m_depth + 1 > m_maxDepth) {
    fail(ReadFailure::TooLarge);
    return Step::Error;
  }
  // Every error after bindings are made calls undo(), so a refused tag leaves no declaration in
  // force.
  const size_t mark = m_bindingLog.size();
  auto undo = [&]() { unbindTo(mark); };
  // Namespace declarations first: they hold for the element's own name and
  // attributes. They are no attributes of the element.
  if (declarations) {
    // "xmlns" alone declares the default namespace; "xmlns:p" declares prefix p.
    auto isDeclaration = [](const Attribute &attribute) {
      return attribute.prefix.empty() ? attribute.name == "xmlns" : attribute.prefix == "xmlns";
    };
    for (const Attribute &attribute : m_attributes) {
      if (!isDeclaration(attribute)) continue;
      const std::string_view prefix = attribute.prefix.empty() ? std::string_view() : attribute.name;
      const std::string_view uri = attribute.value;
      // Refused: declaring the prefix xmlns, binding the xmlns URI, binding a prefix to "",
      // binding xml to another URI or another prefix to the XML URI, and declaring the same prefix
      // twice in one tag. xmlns="" is allowed and binds the default namespace to id 0.
      const bool wrong = prefix == "xmlns" || uri == kXmlnsNamespace ||
                         (!prefix.empty() && uri.empty()) ||  // prefixes cannot be undeclared
                         (prefix == "xml") != (uri == kXmlNamespace) ||
                         std::find(m_bindingLog.begin() + mark, m_bindingLog.end(), prefix) !=
                             m_bindingLog.end();  // declared twice
      if (wrong) {
        undo();
        return Step::Error;
      }
      // Limits: URI length, bindings in scope, and distinct URIs, where a URI already known never
      // counts against the last limit.
      if (uri.size() > kMaxNameBytes || m_bindingLog.size() >= kMaxBindings ||
          (m_namespaceIds.size() >= kMaxNamespaces && !m_namespaceIds.count(uri))) {
        fail(ReadFailure::TooLarge);
        undo();
        return Step::Error;
      }
      bind(prefix, namespaceId(uri));
    }
    // Declarations are removed, so attribute() never returns them.
    m_attributes.erase(std::remove_if(m_attributes.begin(), m_attributes.end(), isDeclaration),
                       m_attributes.end());
  }

  // scanName allowed at most one colon, so the name splits there.
  const size_t colon = qname.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
  const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
  // Unprefixed elements take the default namespace, or 0 when none is declared.
  int elementNamespace = resolvePrefix(prefix);
  if (elementNamespace < 0) {
    if (!prefix.empty()) {  // an undeclared prefix
      undo();
      return Step::Error;
    }
    elementNamespace = 0;  // no default namespace
  }
  // Unprefixed attributes are not resolved: the default namespace does not apply to them.
  for (Attribute &attribute : m_attributes) {
    if (attribute.prefix.empty()) continue;
    attribute.namespaceId = resolvePrefix(attribute.prefix);
    if (attribute.namespaceId < 0) {
      undo();
      return Step::Error;
    }
  }

  // No attribute twice (by qualified name or by namespace and local name).
  const size_t count = m_attributes.size();
  // Size and first byte are compared first as a cheap reject; names are never empty because
  // scanName needs a start character and a colon cannot end a name.
  auto same = [](const Attribute &a, const Attribute &b) {
    return a.namespaceId == b.namespaceId && a.name.size() == b.name.size() &&
           a.name.front() == b.name.front() && a.name == b.name;
  };
  bool twice = false;
  // Up to 16 attributes every pair is compared; more are sorted so duplicates become neighbours.
  // Equality is by namespace id and local name, so "a:x" and "b:x" bound to one URI count as
  // twice.
  if (count <= 16) {
    for (size_t i = 1; i < count && !twice; ++i)
      for (size_t j = 0; j < i && !twice; ++j) twice = same(m_attributes[i], m_attributes[j]);
  } else {
    std::vector<const Attribute *> sorted;
    sorted.reserve(count);
    for (const Attribute &attribute : m_attributes) sorted.push_back(&attribute);
    std::sort(sorted.begin(), sorted.end(), [](const Attribute *a, const Attribute *b) {
      return a->namespaceId != b->namespaceId ? a->namespaceId < b->namespaceId : a->name < b->name;
    });
    for (size_t i = 1; i < count && !twice; ++i) twice = same(*sorted[i], *sorted[i - 1]);
  }
  if (twice) {
    undo();
    return Step::Error;
  }

  // The qualified name is copied to m_openNames because the buffer may move before the end tag.
  // For "w:row" stored at offset 10: nameOffset 10, nameSize 5, localOffset 12.
  Open open;
  open.nameOffset = m_openNames.size();
  open.nameSize = qname.size();
  open.localOffset = open.nameOffset + (local.data() - qname.data());
  open.namespaceId = elementNamespace;
  open.bindingsMark = mark;
  m_openNames.append(qname);
  m_open.push_back(open);
  ++m_depth;
  m_sawRoot = true;
  m_name = local;
  m_elementNamespace = elementNamespace;
  m_pendingEnd = empty;
  m_token = Token::StartElement;
  return Step::Token;
}

XmlScanner::Step XmlScanner::scanEndTag() {
  const char *tag = m_buffer.data() + m_pos;
  const char *end = m_buffer.data() + m_end;
  // An end tag with no open element is refused.
  if (m_open.empty()) return Step::Error;
  const Open &open = m_open.back();
  const std::string_view expected = std::string_view(m_openNames).substr(open.nameOffset, open.nameSize);
  const char *p = tag + 2;
  const size_t available = end - p;
  // Only the available bytes are compared, so a wrong name is refused before the whole name is
  // buffered.
  if (std::memcmp(p, expected.data(), std::min(available, expected.size())) != 0) return Step::Error;
  // At least one byte after the name is needed: with "</ab" buffered and "ab" expected, "</abc>"
  // could still follow.
  if (available <= expected.size()) return Step::NeedMore;
  p += expected.size();
  while (p < end && isSpace(*p)) ++p;
  if (p == end) return Step::NeedMore;
  // For "ab" expected, "</abc>" fails here at the 'c'.
  if (*p != '>') return Step::Error;  // another name, or junk
  m_pos = p + 1 - m_buffer.data();
  m_name = std::string_view(m_openNames).substr(open.localOffset, open.nameSize - (open.localOffset - open.nameOffset));
  m_elementNamespace = open.namespaceId;
  --m_depth;
  m_popPending = true;
  if (m_depth == 0) m_rootClosed = true;
  m_token = Token::EndElement;
  return Step::Token;
}

// Truncating m_openNames drops this element's name, and unbindTo undoes the declarations made in
// its start tag.
void XmlScanner::popElement() {
  m_popPending = false;
  const Open &open = m_open.back();
  m_openNames.resize(open.nameOffset);
  unbindTo(open.bindingsMark);
  m_open.pop_back();
}

XmlScanner::Step XmlScanner::scanComment() {
  const char *begin = m_buffer.data() + m_pos;
  const char *end = m_buffer.data() + m_end;
  // The first "--" after the opener must be the start of "-->", else the comment is refused.
  const char *close = find(begin + 4, end, "--");
  if (close == nullptr) return Step::NeedMore;
  if (end - close < 3) return Step::NeedMore;
  if (close[2] != '>') return Step::Error;  // "--" inside a comment
  size_t units = 0;
  if (!checkChars(begin + 4, close, &units)) return Step::Error;
  m_pos = close + 3 - m_buffer.data();
  return Step::Skip;
}

XmlScanner::Step XmlScanner::scanCData() {
  // CDATA is allowed only inside the root element.
  if (m_depth == 0) return Step::Error;
  const char *begin = m_buffer.data() + m_pos + 9;
  const char *end = m_buffer.data() + m_end;
  const char *close = find(begin, end, "]]>");
  if (close == nullptr) return Step::NeedMore;
  size_t units = 0;
  if (!checkChars(begin, close, &units)) return Step::Error;
  // With a '\r' present the text is copied with line ends normalized as in scanText, and units are
  // counted again over the copy, since "\r\n" is now one character.
  if (std::memchr(begin, '\r', close - begin) != nullptr) {
    m_textBuffer.clear();
    units = 0;
    for (const char *p = begin; p < close; ++p) {
      if (*p == '\r') {
        m_textBuffer.push_back('\n');
        if (p + 1 < close && p[1] == '\n') ++p;
      } else {
        m_textBuffer.push_back(*p);
      }
    }
    checkChars(m_textBuffer.data(), m_textBuffer.data() + m_textBuffer.size(), &units);
    m_text = m_textBuffer;
  } else {
    // Without '\r' the content is a view into the buffer.
    m_text = std::string_view(begin, close - begin);
  }
  m_textUnits = static_cast<qint64>(units);
  m_pos = close + 3 - m_buffer.data();
  m_token = Token::Characters;
  return Step::Token;
}

XmlScanner::Step XmlScanner::scanProcessingInstruction() {
  const char *begin = m_buffer.data() + m_pos;
  const char *end = m_buffer.data() + m_end;
  const char *close = find(begin + 2, end, "?>");
  if (close == nullptr) return Step::NeedMore;
  const char *p = begin + 2;
  const char *targetEnd = p;
  while (targetEnd < close && kNameChar[byteAt(targetEnd)] && byteAt(targetEnd) < 0x80) ++targetEnd;
  const std::string_view target(p, targetEnd - p);
  if (target.empty() || !kNameStart[byteAt(p)]) return Step::Error;
  // The target must be followed by white space or by "?>".
  if (targetEnd < close && !isSpace(*targetEnd)) return Step::Error;
  size_t units = 0;
  if (!checkChars(targetEnd, close, &units)) return Step::Error;
  // Targets equal to "xml" in any case are reserved; only exactly "xml" as the document's first
  // construct passes.
  if (equalsIgnoringAsciiCase(target, "xml")) {
    // Only the XML declaration, only first, and only of a document in UTF-8.
    if (target != "xml" || !m_atStart) return Step::Error;
    const std::string_view declaration(targetEnd, close - targetEnd);
    // The declaration is checked loosely: only that "version" appears and that an encoding, when
    // given, names UTF-8.
    if (declaration.find("version") == std::string_view::npos) return Step::Error;
    const size_t encoding = declaration.find("encoding");
    if (encoding != std::string_view::npos) {
      // The encoding's value is taken as the first quoted string after the word "encoding".
      const size_t quote = declaration.find_first_of("\"'", encoding);
      if (quote == std::string_view::npos) return Step::Error;
      const size_t closeQuote = declaration.find(declaration[quote], quote + 1);
      if (closeQuote == std::string_view::npos) return Step::Error;
      const std::string_view name = declaration.substr(quote + 1, closeQuote - quote - 1);
      if (!equalsIgnoringAsciiCase(name, "utf-8") && !equalsIgnoringAsciiCase(name, "utf8"))
        return Step::Error;
    }
  }
  // Processing instructions yield no token; they are skipped after these checks.
  m_pos = close + 2 - m_buffer.data();
  return Step::Skip;
}

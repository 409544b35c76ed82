#pragma once

#include "core/spreadsheet/read_failure.h"
#include "core/spreadsheet/read_limits.h"

#include <QtGlobal>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QIODevice;

// A streaming XML scanner for the large parts of a workbook (sheets, shared
// strings, ods content), working on UTF-8 bytes. It reads its device in
// chunks into one buffer that only ever holds the token being scanned and the
// rest of the last chunk, and refuses (TooLarge) a token longer than a cell's
// worth of bytes, so its memory stays bounded whatever the input.
//
// What it accepts is well-formed XML 1.0 in UTF-8 without a DTD: elements,
// attributes in ' or " quotes, namespaces (any prefix, resolved through the
// declarations in scope), the five predefined entities and character
// references, CDATA sections, comments, processing instructions, the XML
// declaration and a byte-order mark. Everything else - malformed or truncated
// XML, invalid UTF-8, characters XML does not allow, undeclared prefixes or
// entities, a DTD, another encoding - is refused as Damaged. Text and
// attribute values are given decoded (entities replaced, line ends and
// attribute white space normalized as XML requires).
//
// Names are compared as bytes; namespaces by the ids namespaceId() hands out.
// The views it returns stay valid until the next call of next().
class XmlScanner {
 public:
  enum class Token { StartElement, EndElement, Characters, EndDocument, Invalid };

  struct Attribute {
    std::string_view prefix;
    std::string_view name;  // the local name
    std::string_view value;
    int namespaceId = 0;    // 0: no namespace
  };

  XmlScanner(QIODevice *device, const ReadLimits &limits);

  // The id of a namespace URI, the same for every element and attribute in
  // that namespace; 0 for the empty URI (no namespace).
  int namespaceId(std::string_view uri);

  // The next token; Invalid on any failure (then failure() says which).
  // Comments, processing instructions and white space outside the root
  // element are passed over.
  Token next();

  // Passes over the rest of the current element; false on failure.
  bool skipElement();

  // The current element's local name and namespace (start and end tokens).
  std::string_view name() const { return m_name; }
  int elementNamespace() const { return m_elementNamespace; }
  // The attributes of the current start element (namespace declarations not included).
  const std::vector<Attribute> &attributes() const { return m_attributes; }
  // The value of the attribute without prefix called `name`, or null.
  const std::string_view *attribute(std::string_view name) const;
  // The value of attribute `name` in namespace `namespaceId`, or null.
  const std::string_view *attribute(int namespaceId, std::string_view name) const;

  // A Characters token's text and its length in UTF-16 code units.
  std::string_view text() const { return m_text; }
  qint64 textUtf16Length() const { return m_textUnits; }

  // Nesting depth: the element just started, or the parent of the one just ended.
  int depth() const { return m_depth; }
  ReadFailure failure() const { return m_failure; }
  void fail(ReadFailure failure) {
    if (m_failure == ReadFailure::None) m_failure = failure;
  }

 private:
  enum class Step { Token, Skip, NeedMore, Error };
  struct Open {
    size_t nameOffset;  // of the qualified name in m_openNames
    size_t nameSize;
    size_t localOffset;  // of the local name within it
    int namespaceId;
    size_t bindingsMark;  // m_bindingLog size before this element's declarations
  };
  struct PendingAttribute {
    size_t qnameBegin, qnameSize, colon;  // offsets into m_buffer relative to the tag start
    bool decoded;                         // value in m_scratch, not in the buffer
    size_t valueBegin, valueSize;
  };
  struct TransparentHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using NameMap = std::unordered_map<std::string, std::vector<int>, TransparentHash, std::equal_to<>>;

  bool refill();
  bool completeToken();
  Step scanMarkup();
  Step scanText();
  Step scanStartTag();
  Step scanEndTag();
  Step scanComment();
  Step scanCData();
  Step scanProcessingInstruction();
  Step finishStartTag(const char *tag, std::string_view qname, bool empty, bool declarations);
  int resolvePrefix(std::string_view prefix);
  void bind(std::string_view prefix, int namespaceId);
  void unbindTo(size_t mark);
  void popElement();

  QIODevice *m_device;
  qint64 m_maxToken;
  qint64 m_chunkBytes;
  int m_maxDepth;

  std::vector<char> m_buffer;
  size_t m_pos = 0;      // start of the next token
  size_t m_end = 0;      // end of the bytes read
  size_t m_scanned = 0;  // how far completeToken() got, from m_pos
  char m_quote = 0;      // completeToken(): inside this quote in a tag
  bool m_complete = false;  // the current token is known to lie in the buffer
  bool m_eof = false;
  bool m_atStart = true;  // nothing but a byte-order mark read so far
  bool m_bomChecked = false;
  bool m_sawRoot = false;
  bool m_rootClosed = false;
  bool m_pendingEnd = false;  // an empty-element tag: its end comes next
  bool m_popPending = false;  // the element that ended is removed on the next call

  Token m_token = Token::Invalid;
  std::string_view m_name;
  int m_elementNamespace = 0;
  std::vector<Attribute> m_attributes;
  std::vector<PendingAttribute> m_pending;
  std::string m_scratch;  // decoded attribute values
  std::string m_textBuffer;  // decoded text
  std::string_view m_text;
  qint64 m_textUnits = 0;

  std::vector<Open> m_open;
  std::string m_openNames;
  NameMap m_bindings;  // prefix ("" for the default namespace) -> namespace ids in scope
  std::vector<std::string> m_bindingLog;  // prefixes bound, innermost last
  // The last prefixes resolved (their namespace id, -1 when undeclared),
  // forgotten whenever a binding changes, which real files do almost only at the root.
  struct CachedPrefix {
    std::string prefix;
    int id = 0;
    bool valid = false;
  };
  std::array<CachedPrefix, 8> m_prefixCache;
  std::unordered_map<std::string, int, TransparentHash, std::equal_to<>> m_namespaceIds;
  int m_xmlNamespace;
  int m_depth = 0;
  ReadFailure m_failure = ReadFailure::None;
};

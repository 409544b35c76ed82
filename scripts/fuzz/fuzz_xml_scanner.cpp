// libFuzzer target for XmlScanner alone. The first byte chooses a chunk size;
// the rest is the document. The scanner must give the same tokens (or the same
// refusal) whether the document comes in one piece, byte by byte, or in chunks
// of the chosen size, so that a token cut at any place is read alike; and a
// text's UTF-16 length must be that of its UTF-8. Any difference aborts.
// XmlScannerTest::fuzzerInputs replays inputs kept in
// tests/fixtures/spreadsheets/fuzz/ whose names contain "xml-scanner" the same way.
// Built by scripts/build_fuzzer.sh, not by CMake.
#include "core/spreadsheet/utf8_text.h"
#include "core/spreadsheet/xml_scanner.h"

#include <QIODevice>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class SteppedDevice : public QIODevice {
 public:
  SteppedDevice(const char *data, qint64 size, qint64 step) : m_data(data), m_size(size), m_step(step) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char *data, qint64 maxSize) override {
    const qint64 n = std::min({maxSize, m_step, m_size - m_pos});
    std::memcpy(data, m_data + m_pos, n);
    m_pos += n;
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  const char *m_data;
  qint64 m_size;
  qint64 m_step;
  qint64 m_pos = 0;
};

std::string transcript(const char *data, qint64 size, qint64 step) {
  SteppedDevice device(data, size, step);
  ReadLimits limits;
  limits.maxXmlDepth = 16;
  XmlScanner scanner(&device, limits);
  const int uri = scanner.namespaceId("u");
  std::string out;
  for (;;) {
    switch (scanner.next()) {
      case XmlScanner::Token::StartElement:
        out += "<" + std::to_string(scanner.elementNamespace() == uri) + std::string(scanner.name());
        for (const XmlScanner::Attribute &attribute : scanner.attributes())
          out += " " + std::string(attribute.name) + "=" + std::string(attribute.value);
        out += ">";
        break;
      case XmlScanner::Token::EndElement:
        out += "</" + std::string(scanner.name()) + ">";
        break;
      case XmlScanner::Token::Characters: {
        const std::string_view text = scanner.text();
        if (textFromUtf8(text).size() != scanner.textUtf16Length()) std::abort();
        out += "[" + std::string(text) + "]";
        break;
      }
      case XmlScanner::Token::EndDocument:
        return out + "END";
      case XmlScanner::Token::Invalid:
        return out + "FAIL" + std::to_string(int(scanner.failure()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const char *document = reinterpret_cast<const char *>(data) + 1;
  const qint64 length = static_cast<qint64>(size) - 1;
  const std::string whole = transcript(document, length, 1 << 30);
  if (transcript(document, length, 1) != whole) std::abort();
  if (transcript(document, length, 2 + data[0] % 61) != whole) std::abort();
  return 0;
}

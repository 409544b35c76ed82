/*
 * Writes a one-sheet xlsx package holding only inline text cells, using libzip. The fixed parts
 * (content types, relationships, workbook and a minimal stylesheet) are added as buffers. The
 * worksheet is added as a function source, whose SheetSource produces the XML in slices of rows
 * only when zip_close() reads it. On a libzip failure, write() returns libzip's message and
 * discards the unfinished archive; an empty string means success.
 */
#include "core/spreadsheet/xlsx_text_writer.h"

#include <zip.h>

#include <QFile>
#include <cstring>
#include <memory>

namespace {

// Prepended to every part; the constants below hold only the XML that follows it.
constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Declares the content type of each part; these part names must match the ones added in write().
constexpr char kContentTypes[] =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

// Points the package at xl/workbook.xml.
constexpr char kPackageRelationships[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

// rId1 must match the r:id that workbookXml writes; targets are relative to xl/.
constexpr char kWorkbookRelationships[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// The one default cell format every spreadsheet program expects to find.
constexpr char kStyles[] =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs><cellXfs count=\"1\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// Quotes are escaped too, so the result can sit inside a double-quoted attribute; every other
// byte, UTF-8 sequences included, passes unchanged.
void appendEscaped(QByteArray &out, const QByteArray &attributeOrText) {
  for (const char c : attributeOrText) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// The sheet name goes into a double-quoted attribute, which is why it goes through appendEscaped.
QByteArray workbookXml(const QString &sheetName) {
  QByteArray xml = kXmlHead;
  xml +=
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<sheets><sheet name=\"";
  appendEscaped(xml, sheetName.toUtf8());
  xml += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  return xml;
}

// Leading or trailing whitespace in a cell needs xml:space="preserve" to be kept.
bool isXmlWhitespace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// A character XML 1.0 cannot hold, which a worksheet writes as _xHHHH_.
bool needsHexForm(char16_t c) {
  // Example: U+0001 is written as _x0001_; tab, newline and carriage return stay as they are.
  return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// Generates the worksheet a slice of rows at a time, as libzip reads it.
class SheetSource {
 public:
  explicit SheetSource(const XlsxTextSheet &sheet) : m_sheet(sheet) {}

  // Copies from the current slice into `data`, refilling as needed. It returns less than `size`
  // only once the document is finished, and 0 after that, which libzip reads as the end.
  zip_int64_t read(char *data, zip_uint64_t size) {
    zip_uint64_t written = 0;
    while (written < size) {
      if (m_offset == m_buffer.size()) {
        if (!refill()) break;
      }
      const zip_uint64_t take =
          std::min<zip_uint64_t>(size - written, zip_uint64_t(m_buffer.size() - m_offset));
      std::memcpy(data + written, m_buffer.constData() + m_offset, take);
      m_offset += qsizetype(take);
      written += take;
    }
    return zip_int64_t(written);
  }

  // Restarts from the XML head, so each open from libzip reads the whole document.
  void rewind() {
    m_stage = Stage::Head;
    m_row = 0;
    m_buffer.clear();
    m_offset = 0;
  }

 private:
  enum class Stage { Head, Rows, Done };

  // Head writes the prologue and opens sheetData; each Rows call adds up to kRowsPerSlice rows
  // and, once all rows are written, closes the document; Done gives nothing more. With no rows,
  // the closing tags come right after the head.
  bool refill() {
    m_buffer.clear();
    m_offset = 0;
    switch (m_stage) {
      case Stage::Head:
        m_buffer = kXmlHead;
        m_buffer +=
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<sheetData>";
        m_stage = Stage::Rows;
        return true;
      case Stage::Rows:
        if (m_row == m_sheet.rowCount) {
          m_buffer = "</sheetData></worksheet>";
          m_stage = Stage::Done;
          return true;
        }
        for (int i = 0; i < kRowsPerSlice && m_row < m_sheet.rowCount; ++i) appendRow(m_row++);
        return true;
      case Stage::Done:
        return false;
    }
    return false;
  }

  void appendRow(qsizetype row) {
    // Rows and cell references are 1-based: row index 0 becomes r="1".
    const QByteArray number = QByteArray::number(row + 1);
    m_buffer += "<row r=\"";
    m_buffer += number;
    m_buffer += "\">";
    for (int column = 0; column < m_sheet.columnCount; ++column) {
      const QString text = m_sheet.cellText(row, column);
      // Empty cells are left out of the row.
      if (text.isEmpty()) continue;
      m_buffer += "<c r=\"";
      // One letter per column, which holds because write() asserts at most 26 columns: column 2
      // gives "C".
      m_buffer += char('A' + column);
      m_buffer += number;
      m_buffer += "\" t=\"inlineStr\"><is><t";
      // Reached only for non-empty text, so front() and back() exist.
      if (isXmlWhitespace(text.front().unicode()) || isXmlWhitespace(text.back().unicode()))
        m_buffer += " xml:space=\"preserve\"";
      m_buffer += '>';
      appendText(text);
      m_buffer += "</t></is></c>";
    }
    m_buffer += "</row>";
  }

  void appendText(const QString &text) {
    // Text with nothing to escape is converted in one step.
    bool plain = true;
    for (const QChar c : text) {
      const char16_t u = c.unicode();
      if (u == u'&' || u == u'<' || u == u'>' || needsHexForm(u)) {
        plain = false;
        break;
      }
    }
    if (plain) {
      m_buffer += text.toUtf8();
      return;
    }
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
      const char16_t u = c.unicode();
      if (u == u'&')
        escaped += QStringLiteral("&amp;");
      else if (u == u'<')
        escaped += QStringLiteral("&lt;");
      else if (u == u'>')
        escaped += QStringLiteral("&gt;");
      else if (needsHexForm(u))
        escaped +=
            QStringLiteral("_x") + QString::number(u, 16).toUpper().rightJustified(4, u'0') + u'_';
      else
        escaped += c;
    }
    m_buffer += escaped.toUtf8();
  }

  // Rows generated per refill; this bounds the buffer to that many rows of XML.
  static constexpr int kRowsPerSlice = 256;
  // Held by reference, so the sheet must outlive zip_close().
  const XlsxTextSheet &m_sheet;
  Stage m_stage = Stage::Head;
  qsizetype m_row = 0;
  QByteArray m_buffer;
  qsizetype m_offset = 0;
};

// libzip calls this for the worksheet source: open rewinds the generator, read streams from it,
// and stat reports no size, so libzip reads until a read returns 0.
zip_int64_t sheetCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command) {
  auto *source = static_cast<SheetSource *>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->rewind();
      return 0;
    case ZIP_SOURCE_READ:
      return source->read(static_cast<char *>(data), length);
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) return -1;
      zip_stat_init(static_cast<zip_stat_t *>(data));  // size unknown until read
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(nullptr, data, length);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

// Deleter for early returns: zip_discard drops the archive without writing the file.
struct ArchiveDiscard {
  void operator()(zip_t *archive) const { zip_discard(archive); }
};

}  // namespace

QString XlsxTextWriter::write(const QString &path, const XlsxTextSheet &sheet) {
  Q_ASSERT(sheet.columnCount >= 0 && sheet.columnCount <= 26);
  int code = 0;
  std::unique_ptr<zip_t, ArchiveDiscard> archive(
      zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    // Opening failed, so there is no archive to ask for a message; the open code is turned into
    // text instead.
    return text;
  }
  const auto failed = [&archive] { return QString::fromUtf8(zip_strerror(archive.get())); };

  // The small parts are copied by libzip when it writes; the worksheet is
  // generated then, from `sheet`, which outlives the archive.
  const QByteArray workbook = workbookXml(sheet.name);
  const QByteArray head = kXmlHead;
  // The sources only point into these buffers, which stay in scope until zip_close() has read
  // them.
  const QByteArray parts[][2] = {
      {"[Content_Types].xml", head + kContentTypes},
      {"_rels/.rels", head + kPackageRelationships},
      {"xl/workbook.xml", workbook},
      {"xl/_rels/workbook.xml.rels", head + kWorkbookRelationships},
      {"xl/styles.xml", head + kStyles},
  };
  for (const auto &[name, content] : parts) {
    zip_source_t *source =
        zip_source_buffer(archive.get(), content.constData(), zip_uint64_t(content.size()), 0);
    if (!source) return failed();
    if (zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // A source that zip_file_add refused still belongs to the caller and is freed here; once
      // added, the archive owns it.
      zip_source_free(source);
      return failed();
    }
  }
  // Stays on the stack until zip_close() below has read through it.
  SheetSource generator(sheet);
  zip_source_t *source = zip_source_function(archive.get(), sheetCallback, &generator);
  if (!source) return failed();
  const zip_int64_t index =
      zip_file_add(archive.get(), "xl/worksheets/sheet1.xml", source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return failed();
  }
  // Deflate level 1 is the fastest level, applied to the generated worksheet.
  if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 1) < 0)
    return failed();
  // The file is written here, so worksheet generation and any write error both happen during this
  // call.
  if (zip_close(archive.get()) < 0) return failed();
  archive.release();  // closed: written and freed
  return {};
}

/*
 * Reads OpenDocument spreadsheets out of a ZipArchive. open() rejects a manifest that names
 * another document type or an encrypted content.xml, and it requires content.xml. readSheet()
 * streams content.xml through an XmlScanner with a small state machine of remembered depths for
 * the spreadsheet, table, row, cell and paragraph. A nonzero depth means that element is open, and
 * its end is recognised when the scanner's depth drops below it. Cells collect in a fixed-width
 * CellRow that goes to the sink at each row end and is then reused; elements of no interest are
 * passed over whole with skipElement.
 */
#include "core/spreadsheet/ods_reader.h"

#include "core/spreadsheet/bounded_xml_reader.h"
#include "core/spreadsheet/number_text.h"
#include "core/spreadsheet/utf8_text.h"
#include "core/spreadsheet/xml_scanner.h"

#include <algorithm>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExt =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
const QString kManifest = u"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"_s;

// Repeat attributes above 2^31 count as 2^31, so a huge value cannot drive the qint64 row and
// column counters toward overflow.
constexpr qint64 kMaxRepeat = qint64(1) << 31;
// The manifest is read with an entry bound of at most 16 MiB, whatever maxEntryBytes allows.
constexpr qint64 kMaxManifestBytes = 16 << 20;

// Missing, unreadable, zero or negative counts all mean 1: "0" or "abc" gives 1, while "5" gives
// 5.
qint64 repeatOf(QStringView text) {
  if (text.isEmpty()) return 1;
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (!ok || value < 1) return 1;
  return std::min<qint64>(value, kMaxRepeat);
}

// The same for an attribute as the scanner gives it (null when absent).
qint64 repeatOf(const std::string_view *text) {
  if (text == nullptr || text->empty()) return 1;
  // Plain digits up to 18 characters stay below 10^18 and cannot overflow, so they are summed
  // directly; anything else, such as "+3", goes through the QString parse.
  if (text->size() <= 18 &&
      std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    qint64 value = 0;
    for (const char c : *text) value = value * 10 + (c - '0');
    return value < 1 ? 1 : std::min<qint64>(value, kMaxRepeat);
  }
  return repeatOf(textFromUtf8(*text));
}

// The attributes of the cell being read that decide its value (UTF-8).
struct CellValue {
  bool covered = false;
  std::string type;       // office:value-type
  std::string calcType;   // calcext:value-type ("error" marks error cells)
  std::string value;      // office:value, date-value, time-value or boolean-value
  std::string stringValue;
  bool hasStringValue = false;
  std::string text;       // the paragraphs, joined by "\n"
  qint64 textChars = 0;   // its length in UTF-16 code units
  int paragraphs = 0;
};

// Builds a Cell from the collected attributes, or nothing when a typed value cannot be read, which
// readSheet reports as Damaged. A covered cell comes out Empty. The calcext error type takes
// precedence over office:value-type and keeps the cell's shown text. A time value becomes kind
// Date in the "HH:mm:ss" form.
std::optional<Cell> makeCell(const CellValue &source, bool wantText) {
  Cell cell;
  if (source.covered) return cell;
  const std::string &type = source.type;
  if (source.calcType == "error") {
    cell.kind = CellKind::Error;
    cell.text = textFromUtf8(source.text);
  } else if (type == "float" || type == "percentage" || type == "currency") {
    const std::optional<QString> number = numberText(textFromUtf8(source.value));
    if (!number) return std::nullopt;
    cell.kind = CellKind::Number;
    cell.text = *number;
  } else if (type == "date") {
    const std::optional<QString> date = isoDateText(textFromUtf8(source.value));
    if (!date) return std::nullopt;
    cell.kind = CellKind::Date;
    cell.text = *date;
  } else if (type == "time") {
    const std::optional<QString> time = isoDurationText(textFromUtf8(source.value));
    if (!time) return std::nullopt;
    cell.kind = CellKind::Date;
    cell.text = *time;
  } else if (type == "boolean") {
    cell.kind = CellKind::Boolean;
    if (source.value == "true" || source.value == "1") cell.text = u"TRUE"_s;
    else if (source.value == "false" || source.value == "0") cell.text = u"FALSE"_s;
    else return std::nullopt;
  } else if (!type.empty() || !source.text.empty()) {
    // Reached with no type only when the cell has paragraph text; a cell with neither stays Empty.
    cell.kind = CellKind::Text;
    // office:string-value, when present, even empty, replaces the shown paragraphs.
    const std::string &text = source.hasStringValue ? source.stringValue : source.text;
    // Without wanted text only emptiness is kept: textOmitted marks a non-empty text, so
    // Cell::isEmpty still answers correctly.
    if (wantText) cell.text = textFromUtf8(text);
    else cell.textOmitted = !text.empty();
  }
  return cell;
}

}  // namespace

OdsReader::OdsReader(std::unique_ptr<ZipArchive> archive, const ReadLimits &limits)
    : m_archive(std::move(archive)), m_limits(limits) {}

std::unique_ptr<OdsReader> OdsReader::open(std::unique_ptr<ZipArchive> archive,
                                           const ReadLimits &limits, ReadFailure *failure) {
  // `*failure` is always written: None when a reader is returned, otherwise the reason for the
  // nullptr.
  std::unique_ptr<OdsReader> reader(new OdsReader(std::move(archive), limits));
  *failure = reader->readManifest();
  if (*failure != ReadFailure::None) return nullptr;
  if (!reader->m_archive->contains(u"content.xml"_s)) {
    *failure = ReadFailure::Damaged;
    return nullptr;
  }
  return reader;
}

ReadFailure OdsReader::readManifest() {
  const QString path = u"META-INF/manifest.xml"_s;
  // A package without a manifest is accepted as it is.
  if (!m_archive->contains(path)) return ReadFailure::None;
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<ZipEntryDevice> device = m_archive->open(path, &failure);
  if (!device) return failure;
  ReadLimits partLimits = m_limits;
  // Same limits as the workbook, except that the manifest entry may be no larger than
  // kMaxManifestBytes.
  partLimits.maxEntryBytes = std::min(m_limits.maxEntryBytes, kMaxManifestBytes);
  BoundedXmlReader reader(device.get(), partLimits);
  bool inContentEntry = false;
  int entryDepth = 0;
  for (;;) {
    const auto token = reader.next();
    if (token == QXmlStreamReader::Invalid) return reader.failure();
    if (token == QXmlStreamReader::EndDocument) return ReadFailure::None;
    if (token == QXmlStreamReader::EndElement) {
      // Leaving the file-entry that named content.xml ends the search for its encryption-data;
      // entryDepth is that file-entry's depth.
      if (reader.depth() < entryDepth) inContentEntry = false;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    const QStringView name = reader.xml().name();
    if (name == u"file-entry"_s) {
      const QXmlStreamAttributes attributes = reader.xml().attributes();
      const QStringView fullPath = attributes.value(kManifest, u"full-path"_s);
      const QStringView mediaType = attributes.value(kManifest, u"media-type"_s);
      // The root entry "/" carries the package's document type. A non-empty media type of another
      // kind, such as a text document, is refused; an empty one is let through.
      if (fullPath == u"/"_s && !mediaType.isEmpty() &&
          !mediaType.startsWith(u"application/vnd.oasis.opendocument.spreadsheet"_s))
        return ReadFailure::NotWorkbook;
      inContentEntry = fullPath == u"content.xml"_s;
      entryDepth = reader.depth();
    } else if (inContentEntry && name == u"encryption-data"_s) {
      // encryption-data inside content.xml's file-entry means its sheets cannot be read;
      // encryption noted for other entries is ignored.
      return ReadFailure::Encrypted;
    }
  }
}

ReadFailure OdsReader::readSheet(int index, int columns, const RowSink &sink, QStringList *names,
                                 const TextWanted &textWanted) {
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<ZipEntryDevice> device = m_archive->open(u"content.xml"_s, &failure);
  if (!device) return failure;
  // Namespaces are compared through these ids, so each element and attribute test below matches an
  // id plus a local name.
  XmlScanner scanner(device.get(), m_limits);
  const int office = scanner.namespaceId(kOffice);
  const int table = scanner.namespaceId(kTable);
  const int textNamespace = scanner.namespaceId(kText);
  const int calcExt = scanner.namespaceId(kCalcExt);

  bool sawRoot = false;
  bool foundSheet = false;
  int spreadsheetDepth = 0;
  int tableDepth = 0;
  int tableIndex = -1;
  int rowDepth = 0;
  qint64 rowIndex = 0;
  qint64 rowRepeat = 1;
  // Fixed width: cells past `columns` are never stored, so this one CellRow serves every row.
  CellRow cells(columns);
  // Set once a cell is written, so the next row clears the cells only when something is in them.
  bool rowDirty = false;
  qint64 column = 0;
  int cellDepth = 0;
  qint64 cellRepeat = 1;
  CellValue cell;
  int paragraphDepth = 0;
  bool wantText = true;  // for the row being read

  // Adds text to the current cell unless its length would pass maxCellChars in UTF-16 units; false
  // lets the caller fail with TooLarge.
  auto appendText = [&](std::string_view text, qint64 chars) {
    if (cell.textChars + chars > m_limits.maxCellChars) return false;
    cell.text.append(text);
    cell.textChars += chars;
    return true;
  };
  auto assign = [](std::string *out, const std::string_view *value) {
    if (value) out->assign(*value);
    else out->clear();
  };

  for (;;) {
    const XmlScanner::Token token = scanner.next();
    if (token == XmlScanner::Token::Invalid) return scanner.failure();
    if (token == XmlScanner::Token::EndDocument) break;
    if (token == XmlScanner::Token::Characters) {
      // Text counts only inside a text:p of the current cell; text anywhere else is dropped.
      if (paragraphDepth && !appendText(scanner.text(), scanner.textUtf16Length()))
        return ReadFailure::TooLarge;
      continue;
    }
    const std::string_view name = scanner.name();
    const int uri = scanner.elementNamespace();
    const int depth = scanner.depth();

    if (token == XmlScanner::Token::EndElement) {
      // The end branches are tried from the innermost open element outward. Children that were
      // entered without a marker, such as spans, end without matching any branch, because the
      // depth does not fall below the stored one.
      if (paragraphDepth && depth < paragraphDepth) {
        paragraphDepth = 0;
      } else if (cellDepth && depth < cellDepth) {
        cellDepth = 0;
        const std::optional<Cell> made = makeCell(cell, wantText);
        if (!made) return ReadFailure::Damaged;
        if (made->kind != CellKind::Empty) {
          // A repeated cell fills at most up to `columns`: at column 3 with repeat 1000 and 5
          // columns, only cells 3 and 4 are set, but the column still advances by the full repeat.
          const qint64 end = std::min<qint64>(columns, column + cellRepeat);
          for (qint64 i = column; i < end; ++i) cells[i] = *made;
          rowDirty = rowDirty || end > column;
        }
        column += cellRepeat;
      } else if (rowDepth && depth < rowDepth) {
        rowDepth = 0;
        // A false from the sink stops the read with success. The sink gets one call for all
        // rowRepeat identical rows.
        if (!sink(rowIndex, rowRepeat, cells)) return ReadFailure::None;
        rowIndex += rowRepeat;
      } else if (tableDepth && depth < tableDepth) {
        tableDepth = 0;
        // Without a names list the chosen sheet is all that is needed; with one, reading goes on
        // to collect the remaining sheets' names.
        if (!names) return ReadFailure::None;
      } else if (spreadsheetDepth && depth < spreadsheetDepth) {
        break;  // nothing after the sheets matters
      }
      continue;
    }

    // A start element.
    if (!sawRoot) {
      sawRoot = true;
      // The root must be office:document-content, or office:document for a single-file document;
      // anything else is Damaged.
      if (uri != office || (name != "document-content" && name != "document"))
        return ReadFailure::Damaged;
      continue;
    }
    if (!spreadsheetDepth) {
      // Until office:spreadsheet is found, only an element named body is entered; every other
      // element, such as styles or scripts, is skipped whole.
      if (name == "spreadsheet" && uri == office) spreadsheetDepth = depth;
      else if (name != "body" && !scanner.skipElement()) return scanner.failure();
      continue;
    }
    if (!tableDepth) {
      // Only a table directly inside office:spreadsheet counts as a sheet; tableIndex numbers the
      // sheets from 0, and maxSheets bounds how many may appear.
      if (depth == spreadsheetDepth + 1 && name == "table" && uri == table) {
        ++tableIndex;
        if (tableIndex >= m_limits.maxSheets) return ReadFailure::TooLarge;
        if (names) {
          const std::string_view *sheetName = scanner.attribute(table, "name");
          // A sheet without a name still takes its place in the list, as an empty string, so
          // positions and names stay aligned.
          names->append(sheetName ? textFromUtf8(*sheetName) : QString());
        }
        if (tableIndex == index) {
          foundSheet = true;
          tableDepth = depth;
          continue;
        }
      }
      // Sheets other than `index`, and everything else in the spreadsheet, are skipped; a negative
      // index skips every table and only gathers names.
      if (!scanner.skipElement()) return scanner.failure();
      continue;
    }
    if (!rowDepth) {
      // Inside the table only table-namespace elements matter. Row groups, header rows and row
      // lists are entered without a marker, so their table-rows are read as rows of the sheet.
      if (uri != table) {
        if (!scanner.skipElement()) return scanner.failure();
      } else if (name == "table-row") {
        rowDepth = depth;
        rowRepeat = repeatOf(scanner.attribute(table, "number-rows-repeated"));
        column = 0;
        // Asked once per row, before its cells; with no callback, text is always wanted.
        wantText = !textWanted || textWanted();
        if (rowDirty) {
          for (Cell &c : cells) c = Cell();
          rowDirty = false;
        }
      } else if (name != "table-row-group" && name != "table-header-rows" &&
                 name != "table-rows") {
        if (!scanner.skipElement()) return scanner.failure();  // columns, shapes, ...
      }
      continue;
    }
    if (!cellDepth) {
      const bool covered = name == "covered-table-cell";
      if (uri != table || (!covered && name != "table-cell")) {
        if (!scanner.skipElement()) return scanner.failure();
        continue;
      }
      cellRepeat = repeatOf(scanner.attribute(table, "number-columns-repeated"));
      // Cells past `columns` and covered cells only advance the column; covered cells stay Empty
      // in the row.
      if (column >= columns || covered) {
        column += cellRepeat;
        if (!scanner.skipElement()) return scanner.failure();
        continue;
      }
      cellDepth = depth;
      // Each field of the reused CellValue is reset here or reassigned below, so nothing carries
      // over from the previous cell.
      cell.covered = false;
      cell.text.clear();
      cell.textChars = 0;
      cell.paragraphs = 0;
      assign(&cell.type, scanner.attribute(office, "value-type"));
      assign(&cell.calcType, scanner.attribute(calcExt, "value-type"));
      // The attribute that holds the value depends on the type: date, time and boolean cells keep
      // theirs in attributes of their own.
      if (cell.type == "date")
        assign(&cell.value, scanner.attribute(office, "date-value"));
      else if (cell.type == "time")
        assign(&cell.value, scanner.attribute(office, "time-value"));
      else if (cell.type == "boolean")
        assign(&cell.value, scanner.attribute(office, "boolean-value"));
      else
        assign(&cell.value, scanner.attribute(office, "value"));
      const std::string_view *stringValue = scanner.attribute(office, "string-value");
      cell.hasStringValue = stringValue != nullptr;
      assign(&cell.stringValue, stringValue);
      continue;
    }
    // Inside a cell.
    if (!paragraphDepth) {
      // Only a text:p directly inside the cell gives text; annotations and any other children are
      // skipped whole.
      if (depth == cellDepth + 1 && name == "p" && uri == textNamespace) {
        // Paragraphs after the first are joined by "\n", which counts toward maxCellChars.
        if (cell.paragraphs++ > 0 && !appendText("\n", 1)) return ReadFailure::TooLarge;
        paragraphDepth = depth;
      } else if (!scanner.skipElement()) {  // annotations, drawings, ...
        return scanner.failure();
      }
      continue;
    }
    if (uri == textNamespace && name == "s") {
      // text:s stands for `c` spaces, or 1 when `c` is absent; the count is checked against
      // maxCellChars before the spaces are added.
      const qint64 count = repeatOf(scanner.attribute(textNamespace, "c"));
      if (cell.textChars + count > m_limits.maxCellChars) return ReadFailure::TooLarge;
      cell.text.append(static_cast<size_t>(count), ' ');
      cell.textChars += count;
    } else if (uri == textNamespace && name == "tab") {
      if (!appendText("\t", 1)) return ReadFailure::TooLarge;
    } else if (uri == textNamespace && name == "line-break") {
      if (!appendText("\n", 1)) return ReadFailure::TooLarge;
    } else if ((uri == textNamespace && name == "note") || (uri == office && name == "annotation")) {
      // Notes and annotations inside a paragraph are skipped, so their text does not join the
      // cell's.
      if (!scanner.skipElement()) return scanner.failure();
    }
    // Spans, links and fields: their text is read as it comes.
  }
  if (!sawRoot) return ReadFailure::Damaged;
  // A missing sheet is NoSheet when the file has no table at all, and NoSuchSheet when `index` is
  // past the last table; with a negative index, a file without tables is still NoSheet.
  if (index >= 0 && !foundSheet) return tableIndex < 0 ? ReadFailure::NoSheet : ReadFailure::NoSuchSheet;
  if (index < 0 && tableIndex < 0) return ReadFailure::NoSheet;
  return ReadFailure::None;
}

/*
 * Reads an xlsx package through its relationship parts. The package relationships lead to the
 * workbook part, and the workbook's own relationships map sheet ids to worksheet paths and locate
 * the styles and shared-string parts. open() runs readWorkbook() once to gather sheet names, sheet
 * paths and the 1904 date flag. The first readSheet() call then loads the date styles and the
 * shared-string pool, which stay for later calls. Each sheet is scanned as a token stream: cells
 * are decoded into a reused CellRow, and each finished row goes to the sink until the sink
 * declines or the sheet data ends.
 */
#include "core/spreadsheet/xlsx_reader.h"

#include "core/spreadsheet/bounded_xml_reader.h"
#include "core/spreadsheet/number_text.h"
#include "core/spreadsheet/utf8_text.h"
#include "core/spreadsheet/xml_scanner.h"

#include <QHash>
#include <algorithm>
#include <QList>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Byte cap for the relationship and workbook parts, applied as the smaller of this and the
// caller's maxEntryBytes; 16 << 20 is 16 MiB.
constexpr qint64 kMaxSmallPartBytes = 16 << 20;  // relationships, workbook
// Caps both the custom number formats remembered and the cell formats (xf) kept; past it, extra
// numFmt entries are dropped, but an extra xf fails the read as TooLarge.
constexpr qint64 kMaxStyles = 1 << 20;

// Namespace of the id attribute on a workbook's <sheet> element; the strict namespace below is
// tried when this one gives no id.
const QString kRelationshipsTransitional =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships"_s;
const QString kRelationshipsStrict = u"http://purl.oclc.org/ooxml/officeDocument/relationships"_s;

// One internal relationship of a part; readRelationships skips external targets.
struct Relationship {
  QString id;
  QString type;  // the last segment of the type URI ("worksheet", "officeDocument", ...)
  QString target;
};

// The folder of a part ("xl/workbook.xml" -> "xl").
QString folderOf(const QString &part) {
  // A part at the archive root has no folder and gives an empty string.
  const qsizetype slash = part.lastIndexOf(u'/');
  return slash < 0 ? QString() : part.left(slash);
}

// Resolves a relationship target against the folder of its source part.
QString resolvePart(const QString &folder, const QString &target) {
  // Starts from the source folder's segments unless the target is absolute, then applies each
  // target segment; ".." pops a segment and stops at the root rather than failing. Example: folder
  // "xl" with target "../media/a.png" goes ["xl"], [], then gives "media/a.png"; target
  // "/xl/styles.xml" gives "xl/styles.xml".
  QStringList parts;
  if (!target.startsWith(u'/') && !folder.isEmpty()) parts = folder.split(u'/');
  for (const QString &segment : target.split(u'/', Qt::SkipEmptyParts)) {
    if (segment == u"."_s) continue;
    if (segment == u".."_s) {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(segment);
  }
  return parts.join(u'/');
}

// Path of the relationships part that belongs to `part`: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels", and a root part "book.xml" gives "_rels/book.xml.rels".
QString relationshipsOf(const QString &part) {
  const QString folder = folderOf(part);
  const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
  return (folder.isEmpty() ? QString() : folder + u'/') + u"_rels/"_s + name + u".rels"_s;
}

// Reads a relationships part; a missing part gives an empty list.
ReadFailure readRelationships(ZipArchive &archive, const ReadLimits &limits, const QString &path,
                              QList<Relationship> *out) {
  if (!archive.contains(path)) return ReadFailure::None;
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<ZipEntryDevice> device = archive.open(path, &failure);
  if (!device) return failure;
  ReadLimits partLimits = limits;
  // The caller's limit still applies when it is smaller than the small-part cap.
  partLimits.maxEntryBytes = std::min(limits.maxEntryBytes, kMaxSmallPartBytes);
  BoundedXmlReader reader(device.get(), partLimits);
  for (;;) {
    const auto token = reader.next();
    if (token == QXmlStreamReader::Invalid) return reader.failure();
    if (token == QXmlStreamReader::EndDocument) return ReadFailure::None;
    if (token != QXmlStreamReader::StartElement || reader.xml().name() != u"Relationship"_s)
      continue;
    const QXmlStreamAttributes attributes = reader.xml().attributes();
    // External targets point outside the package and cannot be opened from the archive.
    if (attributes.value(u"TargetMode"_s) == u"External"_s) continue;
    const QStringView type = attributes.value(u"Type"_s);
    // Keeps only the type's last path segment, so transitional and strict type URIs compare alike.
    out->append({attributes.value(u"Id"_s).toString(),
                 type.mid(type.lastIndexOf(u'/') + 1).toString(),
                 attributes.value(u"Target"_s).toString()});
    // The archive's entry limit also bounds how many relationships are kept; one more fails as
    // TooLarge.
    if (out->size() > limits.maxZipEntries) return ReadFailure::TooLarge;
  }
}

// Whether a number format code shows a date or time: a day, month, year,
// hour or second code outside quoted text, escapes and [colour] brackets.
bool isDateFormatCode(QStringView code) {
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code.at(i);
    if (c == u';') return false;  // only the first section decides
    if (c == u'"') {
      // Quoted literal text is skipped up to its closing quote; an unclosed quote makes the code
      // no date.
      i = code.indexOf(u'"', i + 1);
      if (i < 0) return false;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      // Each of these is followed by one literal character, which is skipped, so "0\d" is no date.
      ++i;
    } else if (c == u'[') {
      // Brackets hold a colour, a condition or an elapsed-time code. Example: "[Red]0.00" is
      // skipped on to "0.00" and is no date, while "[hh]:mm" returns true at once.
      const qsizetype close = code.indexOf(u']', i + 1);
      if (close < 0) return false;
      const QString inside = code.mid(i + 1, close - i - 1).toString().toLower();
      // Elapsed time: [h], [mm], [ss].
      if (!inside.isEmpty() &&
          std::all_of(inside.begin(), inside.end(),
                      [&](QChar x) { return x == inside.front() && (x == u'h' || x == u'm' || x == u's'); }))
        return true;
      i = close;
    } else if (QStringView(u"dDmMyYhHsS").contains(c)) {
      return true;
    }
  }
  return false;
}

// Built-in number format ids that show dates or times; in readStyles, a custom numFmt with the
// same id takes precedence.
bool isBuiltInDateFormat(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

// Column index of a cell reference ("C12" -> 2), or -1 when it has none.
qint64 columnOf(std::string_view reference) {
  qint64 column = 0;
  size_t i = 0;
  for (; i < reference.size(); ++i) {
    const char c = reference[i];
    int letter = -1;
    if (c >= 'A' && c <= 'Z') letter = c - 'A';
    else if (c >= 'a' && c <= 'z') letter = c - 'a';
    if (letter < 0) break;
    // Seven or more letters give a column far past any requested count, which also keeps the sum
    // from overflowing.
    if (i >= 7) return std::numeric_limits<qint32>::max();  // far beyond any sheet
    // Letters are read as a base-26 number with A = 1. Example: "AB3" gives 1, then 1*26 + 2 = 28,
    // and returns 27. Reading stops at the first non-letter.
    column = column * 26 + letter + 1;
  }
  // No leading letter ("12" or an empty reference) means no column, so the caller counts on from
  // the previous cell.
  return i == 0 ? -1 : column - 1;
}

// A non-negative integer as QString::toLongLong reads it (so also " 12" and
// "+12"); plain digits, by far the usual form, are read directly.
qint64 toIndex(std::string_view text, bool *ok) {
  // At most 18 digits cannot overflow qint64, so the fast path needs no range check.
  if (!text.empty() && text.size() <= 18 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    qint64 value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    *ok = true;
    return value;
  }
  // Other forms go through QString, which reports bad or overflowing text through `ok`; negative
  // values are then refused.
  const qlonglong value = textFromUtf8(text).toLongLong(ok);
  if (*ok && value < 0) *ok = false;
  return value;
}

}  // namespace

XlsxReader::XlsxReader(std::unique_ptr<ZipArchive> archive, const ReadLimits &limits)
    : m_archive(std::move(archive)), m_limits(limits) {}

std::unique_ptr<XlsxReader> XlsxReader::open(std::unique_ptr<ZipArchive> archive,
                                             const ReadLimits &limits, ReadFailure *failure) {
  // The constructor is private, so every reader that open() returns has already read its workbook
  // part.
  std::unique_ptr<XlsxReader> reader(new XlsxReader(std::move(archive), limits));
  *failure = reader->readWorkbook();
  if (*failure != ReadFailure::None) return nullptr;
  return reader;
}

ReadFailure XlsxReader::readWorkbook() {
  QList<Relationship> packageRelationships;
  ReadFailure failure =
      readRelationships(*m_archive, m_limits, u"_rels/.rels"_s, &packageRelationships);
  if (failure != ReadFailure::None) return failure;
  QString workbookPath;
  for (const Relationship &relationship : packageRelationships)
    if (relationship.type == u"officeDocument"_s) workbookPath = resolvePart({}, relationship.target);
  if (workbookPath.isEmpty()) workbookPath = u"xl/workbook.xml"_s;
  // A zip without the workbook part, such as an ods file, is reported as NotWorkbook.
  if (!m_archive->contains(workbookPath)) return ReadFailure::NotWorkbook;

  QList<Relationship> relationships;
  failure = readRelationships(*m_archive, m_limits, relationshipsOf(workbookPath), &relationships);
  if (failure != ReadFailure::None) return failure;
  const QString folder = folderOf(workbookPath);
  QHash<QString, QString> worksheets;
  // Maps relationship ids to worksheet paths for the <sheet> loop below; the styles and
  // shared-string paths are only remembered here and are read on the first readSheet().
  for (const Relationship &relationship : relationships) {
    const QString path = resolvePart(folder, relationship.target);
    if (relationship.type == u"worksheet"_s) worksheets.insert(relationship.id, path);
    else if (relationship.type == u"styles"_s) m_stylesPath = path;
    else if (relationship.type == u"sharedStrings"_s) m_sharedStringsPath = path;
  }

  std::unique_ptr<ZipEntryDevice> device = m_archive->open(workbookPath, &failure);
  if (!device) return failure;
  ReadLimits partLimits = m_limits;
  partLimits.maxEntryBytes = std::min(m_limits.maxEntryBytes, kMaxSmallPartBytes);
  BoundedXmlReader reader(device.get(), partLimits);
  // Only the first element is checked against "workbook"; later elements are matched by local name
  // at any depth.
  bool root = true;
  for (;;) {
    const auto token = reader.next();
    if (token == QXmlStreamReader::Invalid) return reader.failure();
    if (token == QXmlStreamReader::EndDocument) break;
    if (token != QXmlStreamReader::StartElement) continue;
    const QStringView name = reader.xml().name();
    if (root) {
      // Another kind of office document (a text document, say) is no workbook.
      if (name != u"workbook"_s) return ReadFailure::NotWorkbook;
      root = false;
    } else if (name == u"workbookPr"_s) {
      const QStringView date1904 = reader.xml().attributes().value(u"date1904"_s);
      // Both the numeric and the word spelling of the flag switch date serials to the 1904 system.
      m_date1904 = date1904 == u"1"_s || date1904 == u"true"_s;
    } else if (name == u"sheet"_s) {
      const QXmlStreamAttributes attributes = reader.xml().attributes();
      QStringView id = attributes.value(kRelationshipsTransitional, u"id"_s);
      // Strict workbooks put the id in another namespace.
      if (id.isNull()) id = attributes.value(kRelationshipsStrict, u"id"_s);
      const QString path = worksheets.value(id.toString());
      // A chart sheet or a dialog sheet has no worksheet relationship: not a sheet of rows.
      if (path.isEmpty()) continue;
      // Only the sheets kept count against maxSheets; m_sheetNames and m_sheetPaths grow together,
      // so one index reaches both.
      if (m_sheetNames.size() >= m_limits.maxSheets) return ReadFailure::TooLarge;
      m_sheetNames.append(attributes.value(u"name"_s).toString());
      m_sheetPaths.append(path);
    }
  }
  return ReadFailure::None;
}

ReadFailure XlsxReader::readStyles(const QString &path) {
  // Without a styles part there are no date styles, so every number stays a number.
  if (path.isEmpty() || !m_archive->contains(path)) return ReadFailure::None;
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<ZipEntryDevice> device = m_archive->open(path, &failure);
  if (!device) return failure;
  BoundedXmlReader reader(device.get(), m_limits);
  // Maps a custom number format id to whether its code shows a date; cell formats look their id up
  // here first.
  QHash<int, bool> customIsDate;
  bool inCellFormats = false;
  for (;;) {
    const auto token = reader.next();
    if (token == QXmlStreamReader::Invalid) return reader.failure();
    if (token == QXmlStreamReader::EndDocument) return ReadFailure::None;
    const QStringView name = reader.xml().name();
    if (token == QXmlStreamReader::EndElement) {
      // Leaving <cellXfs> keeps the xf entries of <cellStyleXfs> and other lists out of
      // m_dateStyles.
      if (name == u"cellXfs"_s) inCellFormats = false;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    if (name == u"numFmt"_s) {
      const QXmlStreamAttributes attributes = reader.xml().attributes();
      // A numFmt only affects xf entries read after it; past kMaxStyles, further formats are
      // ignored and their ids fall back to the built-in list.
      if (customIsDate.size() < kMaxStyles)
        customIsDate.insert(attributes.value(u"numFmtId"_s).toInt(),
                            isDateFormatCode(attributes.value(u"formatCode"_s)));
    } else if (name == u"cellXfs"_s) {
      inCellFormats = true;
    } else if (inCellFormats && name == u"xf"_s) {
      if (static_cast<qint64>(m_dateStyles.size()) >= kMaxStyles) return ReadFailure::TooLarge;
      const int id = reader.xml().attributes().value(u"numFmtId"_s).toInt();
      const auto custom = customIsDate.constFind(id);
      // One entry per xf in order, so a cell's s attribute indexes m_dateStyles directly.
      m_dateStyles.push_back(custom != customIsDate.cend() ? *custom : isBuiltInDateFormat(id));
      // The xf's children carry nothing needed here and are skipped whole.
      if (!reader.skipElement()) return reader.failure();
    }
  }
}

ReadFailure XlsxReader::readSharedStrings(const QString &path) {
  if (path.isEmpty() || !m_archive->contains(path)) return ReadFailure::None;
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<ZipEntryDevice> device = m_archive->open(path, &failure);
  if (!device) return failure;
  // The scanner's text is UTF-8 and is appended to the pool as it comes.
  XmlScanner scanner(device.get(), m_limits);
  // The count the file claims is not trusted for reserving memory.
  int inItem = 0;       // depth of the <si> being read, 0 outside
  int inText = 0;       // depth of a <t> inside it
  int inPhonetic = 0;   // depth of a <rPh> (phonetic guide), whose text is not part of the value
  qint64 itemChars = 0;  // UTF-16 code units of the item so far
  qint64 totalChars = 0;
  for (;;) {
    const XmlScanner::Token token = scanner.next();
    if (token == XmlScanner::Token::Invalid) return scanner.failure();
    if (token == XmlScanner::Token::EndDocument) return ReadFailure::None;
    if (token == XmlScanner::Token::Characters) {
      // Only text inside a <t> and outside any <rPh> belongs to the value; this joins every run of
      // a rich-text item into one string.
      if (inText && !inPhonetic) {
        const qint64 chars = scanner.textUtf16Length();
        // Limits are counted in UTF-16 units, as a QString would hold them, while the pool stores
        // UTF-8 bytes.
        if (itemChars + chars > m_limits.maxCellChars ||
            totalChars + chars > m_limits.maxSharedStringChars)
          return ReadFailure::TooLarge;
        itemChars += chars;
        totalChars += chars;
        // Ends are stored as quint32, so the pool may not pass that many bytes.
        if (m_stringPool.size() + scanner.text().size() > std::numeric_limits<quint32>::max())
          return ReadFailure::TooLarge;
        m_stringPool.append(scanner.text());
      }
      continue;
    }
    const std::string_view name = scanner.name();
    const int depth = scanner.depth();
    if (token == XmlScanner::Token::StartElement) {
      if (!inItem && name == "si") {
        // Checked before the item starts, so at most maxSharedStrings items are ever stored.
        if (static_cast<qint64>(m_stringEnds.size()) >= m_limits.maxSharedStrings)
          return ReadFailure::TooLarge;
        // Keeping the depth rather than a flag lets nested elements end without closing the item.
        inItem = depth;
        itemChars = 0;
      } else if (inItem && name == "rPh" && !inPhonetic) {
        inPhonetic = depth;
      } else if (inItem && name == "t" && !inText) {
        inText = depth;
      }
    } else if (token == XmlScanner::Token::EndElement) {
      // depth() is already one less than the element that ends.
      if (inText && depth < inText) inText = 0;
      if (inPhonetic && depth < inPhonetic) inPhonetic = 0;
      if (inItem && depth < inItem) {
        inItem = 0;
        // Each item records where it ends, even when empty. Example: items "ab", "" and "c" give
        // pool "abc" and ends 2, 2, 3.
        m_stringEnds.push_back(static_cast<quint32>(m_stringPool.size()));
      }
    }
  }
}

std::string_view XlsxReader::sharedString(qint64 index) const {
  // Item 0 starts at the pool's start and each other item where the previous one ended. Example:
  // with ends 2, 2, 3, index 2 covers bytes 2 to 3, "c". The caller checks the index against
  // m_stringEnds first.
  const size_t begin = index == 0 ? 0 : m_stringEnds[index - 1];
  return std::string_view(m_stringPool).substr(begin, m_stringEnds[index] - begin);
}

ReadFailure XlsxReader::readSheet(int index, int columns, const RowSink &sink,
                                  const TextWanted &textWanted) {
  if (index < 0 || index >= m_sheetPaths.size()) return ReadFailure::NoSuchSheet;
  if (!m_stylesRead) {
    // The flag is set before reading, so styles are read at most once per reader, even when that
    // read fails; the shared strings below follow the same rule.
    m_stylesRead = true;
    if (const ReadFailure failure = readStyles(m_stylesPath); failure != ReadFailure::None)
      return failure;
  }
  if (!m_sharedStringsRead) {
    m_sharedStringsRead = true;
    if (const ReadFailure failure = readSharedStrings(m_sharedStringsPath);
        failure != ReadFailure::None)
      return failure;
  }
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<ZipEntryDevice> device = m_archive->open(m_sheetPaths.at(index), &failure);
  // The workbook listed this sheet, so a part that cannot be opened counts as Damaged, unless it
  // is Encrypted.
  if (!device) return failure == ReadFailure::Encrypted ? failure : ReadFailure::Damaged;
  XmlScanner scanner(device.get(), m_limits);

  // One row buffer serves every row and is cleared only after a cell was written into it.
  CellRow cells(columns);
  bool rowDirty = false;
  bool inSheetData = false;
  int rowDepth = 0;
  // Starts at -1 so that a first row without an r attribute gets index 0.
  qint64 rowIndex = -1;
  // The cell being read.
  int cellDepth = 0;
  qint64 column = -1;
  std::string type;
  qint64 style = -1;
  std::string value;  // UTF-8
  qint64 valueChars = 0;
  bool hasValue = false;
  int inValue = 0;
  int inInline = 0;
  int inText = 0;
  int inPhonetic = 0;

  // Asked once per row through textWanted, at the row's start.
  bool wantText = true;  // for the row being read
  // A text cell keeps its kind even when its text is not wanted; textOmitted then records whether
  // there was text to leave out.
  auto setText = [&](Cell *cell, std::string_view text) {
    cell->kind = CellKind::Text;
    if (wantText) cell->text = textFromUtf8(text);
    else cell->textOmitted = !text.empty();
  };
  auto finishCell = [&]() -> ReadFailure {
    // Cells outside the requested columns are dropped; columns past the count were already skipped
    // at their start tag.
    if (column < 0 || column >= columns) return ReadFailure::None;
    Cell cell;
    if (type == "inlineStr" || type == "str") {  // "str": a formula's text result, possibly empty
      setText(&cell, value);
    } else if (!hasValue || value.empty()) {
      // A cell with a format but no value, or a formula without a cached result.
    } else if (type == "s") {
      bool ok = false;
      const qint64 id = toIndex(value, &ok);
      // An index that is not a non-negative number, or that lies past the table, means the sheet
      // and its strings disagree.
      if (!ok || id >= static_cast<qint64>(m_stringEnds.size())) return ReadFailure::Damaged;
      setText(&cell, sharedString(id));
    } else if (type == "b") {
      // Booleans accept 1/0 and true/false with surrounding spaces and are stored as TRUE or
      // FALSE; anything else fails the read.
      const QString trimmed = textFromUtf8(value).trimmed();
      cell.kind = CellKind::Boolean;
      if (trimmed == u"1"_s || trimmed == u"true"_s) cell.text = u"TRUE"_s;
      else if (trimmed == u"0"_s || trimmed == u"false"_s) cell.text = u"FALSE"_s;
      else return ReadFailure::Damaged;
    } else if (type == "e") {
      cell.kind = CellKind::Error;
      cell.text = textFromUtf8(value);
    } else if (type == "d") {
      // A value of type d must parse as an ISO date; otherwise the whole read fails.
      const std::optional<QString> date = isoDateText(textFromUtf8(value));
      if (!date) return ReadFailure::Damaged;
      cell.kind = CellKind::Date;
      cell.text = *date;
    } else if (type.empty() || type == "n") {
      const QString number = textFromUtf8(value);
      // The shown text comes from numberText; text it rejects fails the read as Damaged.
      const std::optional<QString> text = numberText(number);
      if (!text) return ReadFailure::Damaged;
      cell.kind = CellKind::Number;
      cell.text = *text;
      // A style of -1 (none), or one outside the xf list, leaves the cell a plain number. Example:
      // s="3", whose xf uses built-in format 14, turns the serial into a date through
      // dateSerialText, using the workbook's 1904 flag.
      if (style >= 0 && style < static_cast<qint64>(m_dateStyles.size()) && m_dateStyles[style]) {
        bool ok = false;
        const double serial = number.trimmed().toDouble(&ok);
        // A serial that does not parse, or that dateSerialText rejects, keeps the cell a number
        // rather than failing.
        if (const std::optional<QString> date = ok ? dateSerialText(serial, m_date1904)
                                                   : std::nullopt) {
          cell.kind = CellKind::Date;
          cell.text = *date;
        }
      }
    } else {
      // Unknown cell types fail the read as Damaged.
      return ReadFailure::Damaged;
    }
    cells[column] = std::move(cell);
    rowDirty = true;
    return ReadFailure::None;
  };

  for (;;) {
    const XmlScanner::Token token = scanner.next();
    if (token == XmlScanner::Token::Invalid) return scanner.failure();
    if (token == XmlScanner::Token::EndDocument) return ReadFailure::None;
    if (token == XmlScanner::Token::Characters) {
      // Text comes from <v>, or from the <t> runs of an inline string outside <rPh>; the cell's
      // limit is in UTF-16 units.
      if (inValue || (inText && !inPhonetic)) {
        const qint64 chars = scanner.textUtf16Length();
        if (valueChars + chars > m_limits.maxCellChars) return ReadFailure::TooLarge;
        valueChars += chars;
        value.append(scanner.text());
      }
      continue;
    }
    const std::string_view name = scanner.name();
    const int depth = scanner.depth();
    if (token == XmlScanner::Token::StartElement) {
      if (cellDepth) {
        // A <v> is ignored inside an inline string, and the reverse; hasValue tells an empty value
        // from none.
        if (name == "v" && !inValue && !inInline) {
          inValue = depth;
          hasValue = true;
        } else if (name == "is" && !inInline && !inValue) {
          inInline = depth;
        } else if (inInline && name == "rPh" && !inPhonetic) {
          inPhonetic = depth;
        } else if (inInline && name == "t" && !inText) {
          inText = depth;
        } else if (name == "f") {
          if (!scanner.skipElement()) return scanner.failure();  // the cached value is what counts
        }
      } else if (rowDepth && name == "c") {
        const std::string_view *reference = scanner.attribute("r");
        const qint64 referenced = !reference || reference->empty() ? -1 : columnOf(*reference);
        // An r of "C5" puts the cell in column 2. Without r, the cell follows the previous one, so
        // an unreferenced cell after C5 lands in column 3.
        column = referenced >= 0 ? referenced : column + 1;
        // Cells past the requested columns are skipped whole, so their text is never gathered.
        if (column >= columns) {
          if (!scanner.skipElement()) return scanner.failure();
          continue;
        }
        cellDepth = depth;
        const std::string_view *typeText = scanner.attribute("t");
        type.assign(typeText ? *typeText : std::string_view());
        bool ok = false;
        const std::string_view *styleText = scanner.attribute("s");
        // A style that is not a non-negative integer counts as no style.
        style = !styleText || styleText->empty() ? -1 : toIndex(*styleText, &ok);
        if (styleText && !styleText->empty() && !ok) style = -1;
        value.clear();
        valueChars = 0;
        hasValue = false;
      } else if (inSheetData && !rowDepth && name == "row") {
        rowDepth = depth;
        bool ok = false;
        const std::string_view *number = scanner.attribute("r");
        const qint64 referenced = !number || number->empty() ? 0 : toIndex(*number, &ok);
        // Row r="5" gives index 4; a missing, zero or unreadable r gives the index after the
        // previous row.
        rowIndex = ok && referenced > 0 ? referenced - 1 : rowIndex + 1;
        column = -1;
        // Without textWanted, the text of every row is read.
        wantText = !textWanted || textWanted();
        if (rowDirty) {
          for (Cell &cell : cells) cell = Cell();
          rowDirty = false;
        }
      } else if (!inSheetData && name == "sheetData") {
        inSheetData = true;
      } else if (inSheetData && !rowDepth) {
        if (!scanner.skipElement()) return scanner.failure();
      }
    } else if (token == XmlScanner::Token::EndElement) {
      // Each tracked element closes when the depth falls below the one recorded at its start.
      if (inValue && depth < inValue) inValue = 0;
      if (inText && depth < inText) inText = 0;
      if (inPhonetic && depth < inPhonetic) inPhonetic = 0;
      if (inInline && depth < inInline) inInline = 0;
      if (cellDepth && depth < cellDepth) {
        cellDepth = 0;
        if (const ReadFailure cellFailure = finishCell(); cellFailure != ReadFailure::None)
          return cellFailure;
      } else if (rowDepth && depth < rowDepth) {
        rowDepth = 0;
        // The sink gets the row index, a count of one row and the buffer; when it returns false,
        // the read stops with no failure. Rows absent from the file are never sent.
        if (!sink(rowIndex, 1, cells)) return ReadFailure::None;
      } else if (inSheetData && name == "sheetData") {
        return ReadFailure::None;  // the rest of the sheet holds no cells
      }
    }
  }
}

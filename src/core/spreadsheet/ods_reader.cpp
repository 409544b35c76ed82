#include "core/spreadsheet/ods_reader.h"

#include "core/spreadsheet/bounded_xml_reader.h"
#include "core/spreadsheet/number_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kOffice = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s;
const QString kTable = u"urn:oasis:names:tc:opendocument:xmlns:table:1.0"_s;
const QString kText = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0"_s;
const QString kCalcExt = u"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"_s;
const QString kManifest = u"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"_s;

constexpr qint64 kMaxRepeat = qint64(1) << 31;
constexpr qint64 kMaxManifestBytes = 16 << 20;

qint64 repeatOf(QStringView text) {
  if (text.isEmpty()) return 1;
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (!ok || value < 1) return 1;
  return std::min<qint64>(value, kMaxRepeat);
}

// The attributes of the cell being read that decide its value.
struct CellValue {
  bool covered = false;
  QString type;       // office:value-type
  QString calcType;   // calcext:value-type ("error" marks error cells)
  QString value;      // office:value, date-value, time-value or boolean-value
  QString stringValue;
  bool hasStringValue = false;
  QString text;       // the paragraphs, joined by "\n"
  int paragraphs = 0;
};

std::optional<Cell> makeCell(const CellValue &source) {
  Cell cell;
  if (source.covered) return cell;
  const QString &type = source.type;
  if (source.calcType == u"error"_s) {
    cell.kind = CellKind::Error;
    cell.text = source.text;
  } else if (type == u"float"_s || type == u"percentage"_s || type == u"currency"_s) {
    const std::optional<QString> number = numberText(source.value);
    if (!number) return std::nullopt;
    cell.kind = CellKind::Number;
    cell.text = *number;
  } else if (type == u"date"_s) {
    const std::optional<QString> date = isoDateText(source.value);
    if (!date) return std::nullopt;
    cell.kind = CellKind::Date;
    cell.text = *date;
  } else if (type == u"time"_s) {
    const std::optional<QString> time = isoDurationText(source.value);
    if (!time) return std::nullopt;
    cell.kind = CellKind::Date;
    cell.text = *time;
  } else if (type == u"boolean"_s) {
    cell.kind = CellKind::Boolean;
    if (source.value == u"true"_s || source.value == u"1"_s) cell.text = u"TRUE"_s;
    else if (source.value == u"false"_s || source.value == u"0"_s) cell.text = u"FALSE"_s;
    else return std::nullopt;
  } else if (!type.isEmpty() || !source.text.isEmpty()) {
    cell.kind = CellKind::Text;
    cell.text = source.hasStringValue ? source.stringValue : source.text;
  }
  return cell;
}

}  // namespace

OdsReader::OdsReader(std::unique_ptr<ZipArchive> archive, const ReadLimits &limits)
    : m_archive(std::move(archive)), m_limits(limits) {}

std::unique_ptr<OdsReader> OdsReader::open(std::unique_ptr<ZipArchive> archive,
                                           const ReadLimits &limits, ReadFailure *failure) {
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
  if (!m_archive->contains(path)) return ReadFailure::None;
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<ZipEntryDevice> device = m_archive->open(path, &failure);
  if (!device) return failure;
  ReadLimits partLimits = m_limits;
  partLimits.maxEntryBytes = std::min(m_limits.maxEntryBytes, kMaxManifestBytes);
  BoundedXmlReader reader(device.get(), partLimits);
  bool inContentEntry = false;
  int entryDepth = 0;
  for (;;) {
    const auto token = reader.next();
    if (token == QXmlStreamReader::Invalid) return reader.failure();
    if (token == QXmlStreamReader::EndDocument) return ReadFailure::None;
    if (token == QXmlStreamReader::EndElement) {
      if (reader.depth() < entryDepth) inContentEntry = false;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    const QStringView name = reader.xml().name();
    if (name == u"file-entry"_s) {
      const QXmlStreamAttributes attributes = reader.xml().attributes();
      const QStringView fullPath = attributes.value(kManifest, u"full-path"_s);
      const QStringView mediaType = attributes.value(kManifest, u"media-type"_s);
      if (fullPath == u"/"_s && !mediaType.isEmpty() &&
          !mediaType.startsWith(u"application/vnd.oasis.opendocument.spreadsheet"_s))
        return ReadFailure::NotWorkbook;
      inContentEntry = fullPath == u"content.xml"_s;
      entryDepth = reader.depth();
    } else if (inContentEntry && name == u"encryption-data"_s) {
      return ReadFailure::Encrypted;
    }
  }
}

ReadFailure OdsReader::readSheet(int index, int columns, const RowSink &sink, QStringList *names) {
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<ZipEntryDevice> device = m_archive->open(u"content.xml"_s, &failure);
  if (!device) return failure;
  BoundedXmlReader reader(device.get(), m_limits);
  QXmlStreamReader &xml = reader.xml();

  bool sawRoot = false;
  bool foundSheet = false;
  int spreadsheetDepth = 0;
  int tableDepth = 0;
  int tableIndex = -1;
  int rowDepth = 0;
  qint64 rowIndex = 0;
  qint64 rowRepeat = 1;
  CellRow cells(columns);
  bool rowDirty = false;
  qint64 column = 0;
  int cellDepth = 0;
  qint64 cellRepeat = 1;
  CellValue cell;
  int paragraphDepth = 0;

  auto appendText = [&](QStringView text) {
    if (cell.text.size() + text.size() > m_limits.maxCellChars) return false;
    cell.text.append(text);
    return true;
  };

  for (;;) {
    const auto token = reader.next();
    if (token == QXmlStreamReader::Invalid) return reader.failure();
    if (token == QXmlStreamReader::EndDocument) break;
    if (token == QXmlStreamReader::Characters) {
      if (paragraphDepth && !appendText(xml.text())) return ReadFailure::TooLarge;
      continue;
    }
    const QStringView name = xml.name();
    const int depth = reader.depth();

    if (token == QXmlStreamReader::EndElement) {
      if (paragraphDepth && depth < paragraphDepth) {
        paragraphDepth = 0;
      } else if (cellDepth && depth < cellDepth) {
        cellDepth = 0;
        const std::optional<Cell> made = makeCell(cell);
        if (!made) return ReadFailure::Damaged;
        if (made->kind != CellKind::Empty) {
          const qint64 end = std::min<qint64>(columns, column + cellRepeat);
          for (qint64 i = column; i < end; ++i) cells[i] = *made;
          rowDirty = rowDirty || end > column;
        }
        column += cellRepeat;
      } else if (rowDepth && depth < rowDepth) {
        rowDepth = 0;
        if (!sink(rowIndex, rowRepeat, cells)) return ReadFailure::None;
        rowIndex += rowRepeat;
      } else if (tableDepth && depth < tableDepth) {
        tableDepth = 0;
        if (!names) return ReadFailure::None;
      } else if (spreadsheetDepth && depth < spreadsheetDepth) {
        break;  // nothing after the sheets matters
      }
      continue;
    }

    // A start element.
    if (!sawRoot) {
      sawRoot = true;
      if (xml.namespaceUri() != kOffice ||
          (name != u"document-content"_s && name != u"document"_s))
        return ReadFailure::Damaged;
      continue;
    }
    if (!spreadsheetDepth) {
      if (name == u"spreadsheet"_s && xml.namespaceUri() == kOffice) spreadsheetDepth = depth;
      else if (name != u"body"_s && !reader.skipElement()) return reader.failure();
      continue;
    }
    if (!tableDepth) {
      if (depth == spreadsheetDepth + 1 && name == u"table"_s && xml.namespaceUri() == kTable) {
        ++tableIndex;
        if (tableIndex >= m_limits.maxSheets) return ReadFailure::TooLarge;
        if (names) names->append(xml.attributes().value(kTable, u"name"_s).toString());
        if (tableIndex == index) {
          foundSheet = true;
          tableDepth = depth;
          continue;
        }
      }
      if (!reader.skipElement()) return reader.failure();
      continue;
    }
    if (!rowDepth) {
      if (xml.namespaceUri() != kTable) {
        if (!reader.skipElement()) return reader.failure();
      } else if (name == u"table-row"_s) {
        rowDepth = depth;
        rowRepeat = repeatOf(xml.attributes().value(kTable, u"number-rows-repeated"_s));
        column = 0;
        if (rowDirty) {
          for (Cell &c : cells) c = Cell();
          rowDirty = false;
        }
      } else if (name != u"table-row-group"_s && name != u"table-header-rows"_s &&
                 name != u"table-rows"_s) {
        if (!reader.skipElement()) return reader.failure();  // columns, shapes, ...
      }
      continue;
    }
    if (!cellDepth) {
      const bool covered = name == u"covered-table-cell"_s;
      if (xml.namespaceUri() != kTable || (!covered && name != u"table-cell"_s)) {
        if (!reader.skipElement()) return reader.failure();
        continue;
      }
      const QXmlStreamAttributes attributes = xml.attributes();
      cellRepeat = repeatOf(attributes.value(kTable, u"number-columns-repeated"_s));
      if (column >= columns || covered) {
        column += cellRepeat;
        if (!reader.skipElement()) return reader.failure();
        continue;
      }
      cellDepth = depth;
      cell = CellValue();
      cell.type = attributes.value(kOffice, u"value-type"_s).toString();
      cell.calcType = attributes.value(kCalcExt, u"value-type"_s).toString();
      if (cell.type == u"date"_s)
        cell.value = attributes.value(kOffice, u"date-value"_s).toString();
      else if (cell.type == u"time"_s)
        cell.value = attributes.value(kOffice, u"time-value"_s).toString();
      else if (cell.type == u"boolean"_s)
        cell.value = attributes.value(kOffice, u"boolean-value"_s).toString();
      else
        cell.value = attributes.value(kOffice, u"value"_s).toString();
      const QStringView stringValue = attributes.value(kOffice, u"string-value"_s);
      cell.hasStringValue = attributes.hasAttribute(kOffice, u"string-value"_s);
      cell.stringValue = stringValue.toString();
      continue;
    }
    // Inside a cell.
    const QStringView uri = xml.namespaceUri();
    if (!paragraphDepth) {
      if (depth == cellDepth + 1 && name == u"p"_s && uri == kText) {
        if (cell.paragraphs++ > 0 && !appendText(u"\n")) return ReadFailure::TooLarge;
        paragraphDepth = depth;
      } else if (!reader.skipElement()) {  // annotations, drawings, ...
        return reader.failure();
      }
      continue;
    }
    if (uri == kText && name == u"s"_s) {
      const qint64 count = repeatOf(xml.attributes().value(kText, u"c"_s));
      if (cell.text.size() + count > m_limits.maxCellChars) return ReadFailure::TooLarge;
      cell.text.append(QString(count, u' '));
    } else if (uri == kText && name == u"tab"_s) {
      if (!appendText(u"\t")) return ReadFailure::TooLarge;
    } else if (uri == kText && name == u"line-break"_s) {
      if (!appendText(u"\n")) return ReadFailure::TooLarge;
    } else if ((uri == kText && name == u"note"_s) || (uri == kOffice && name == u"annotation"_s)) {
      if (!reader.skipElement()) return reader.failure();
    }
    // Spans, links and fields: their text is read as it comes.
  }
  if (!sawRoot) return ReadFailure::Damaged;
  if (index >= 0 && !foundSheet) return tableIndex < 0 ? ReadFailure::NoSheet : ReadFailure::NoSuchSheet;
  if (index < 0 && tableIndex < 0) return ReadFailure::NoSheet;
  return ReadFailure::None;
}

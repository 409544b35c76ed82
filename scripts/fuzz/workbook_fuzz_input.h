#pragma once
// Turns one fuzzer input into a workbook file and reads all of it, the way
// the import would. Shared by the fuzz target and the regression test that
// replays the inputs the fuzzer once crashed on.
//
// The first byte chooses how the rest is used, so that mutations reach the
// XML parsers and not only the zip layer:
//   0: the rest is the file itself;
//   1: an xlsx whose sheet XML is the rest;
//   2: an xlsx made of the rest split at "\x00\x01" into workbook.xml, its
//      relationships, the sheet, the shared strings and the styles;
//   3: an ods whose content.xml is the rest (with its manifest the rest
//      after a "\x00\x01", when there is one).

#include "core/spreadsheet/read_limits.h"
#include "core/spreadsheet/workbook_reader.h"

#include <zlib.h>

#include <QByteArray>
#include <QList>
#include <QPair>

namespace workbook_fuzz {

// A zip of stored (uncompressed) entries.
inline QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &entries) {
  QByteArray out;
  QByteArray directory;
  auto put16 = [](QByteArray &to, quint32 v) {
    to.append(char(v & 0xff));
    to.append(char((v >> 8) & 0xff));
  };
  auto put32 = [&](QByteArray &to, quint32 v) {
    put16(to, v & 0xffff);
    put16(to, v >> 16);
  };
  for (const auto &[name, data] : entries) {
    const quint32 crc = crc32(0, reinterpret_cast<const Bytef *>(data.constData()),
                              static_cast<uInt>(data.size()));
    const quint32 offset = static_cast<quint32>(out.size());
    out.append("PK\x03\x04", 4);
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put16(out, 0);
    put16(out, 0);  // time, date
    put32(out, crc);
    put32(out, static_cast<quint32>(data.size()));
    put32(out, static_cast<quint32>(data.size()));
    put16(out, static_cast<quint32>(name.size()));
    put16(out, 0);
    out.append(name);
    out.append(data);

    directory.append("PK\x01\x02", 4);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, crc);
    put32(directory, static_cast<quint32>(data.size()));
    put32(directory, static_cast<quint32>(data.size()));
    put16(directory, static_cast<quint32>(name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory.append(name);
  }
  const quint32 directoryOffset = static_cast<quint32>(out.size());
  out.append(directory);
  out.append("PK\x05\x06", 4);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<quint32>(entries.size()));
  put16(out, static_cast<quint32>(entries.size()));
  put32(out, static_cast<quint32>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

inline QList<QByteArray> splitParts(const QByteArray &data) {
  QList<QByteArray> parts;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = data.indexOf(QByteArray("\x00\x01", 2), from);
    if (at < 0) {
      parts.append(data.mid(from));
      return parts;
    }
    parts.append(data.mid(from, at - from));
    from = at + 2;
  }
}

inline const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline QByteArray workbookFrom(const uint8_t *data, size_t size) {
  if (size == 0) return {};
  const QByteArray rest(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
  const QByteArray packageRels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
      "</Relationships>";
  const QByteArray workbook =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"" + kRel + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
      "</workbook>";
  const QByteArray workbookRels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>"
      "</Relationships>";
  switch (data[0] % 4) {
    case 0:
      return rest;
    case 1:
      return storedZip({{"_rels/.rels", packageRels},
                        {"xl/workbook.xml", workbook},
                        {"xl/_rels/workbook.xml.rels", workbookRels},
                        {"xl/worksheets/sheet1.xml", rest}});
    case 2: {
      QList<QByteArray> parts = splitParts(rest);
      while (parts.size() < 5) parts.append(QByteArray());
      return storedZip({{"_rels/.rels", packageRels},
                        {"xl/workbook.xml", parts[0]},
                        {"xl/_rels/workbook.xml.rels", parts[1]},
                        {"xl/worksheets/sheet1.xml", parts[2]},
                        {"xl/sharedStrings.xml", parts[3]},
                        {"xl/styles.xml", parts[4]}});
    }
    default: {
      const QList<QByteArray> parts = splitParts(rest);
      QList<QPair<QByteArray, QByteArray>> entries{
          {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
          {"content.xml", parts.value(0)}};
      if (parts.size() > 1) entries.append({"META-INF/manifest.xml", parts.value(1)});
      return storedZip(entries);
    }
  }
}

// Limits small enough that each input runs quickly.
inline ReadLimits fuzzLimits() {
  ReadLimits limits;
  limits.maxFileBytes = 4 << 20;
  limits.maxEntryBytes = 8 << 20;
  limits.maxTotalBytes = 16 << 20;
  limits.maxSharedStrings = 100000;
  limits.maxSharedStringChars = 1 << 20;
  limits.maxCellChars = 100000;
  limits.maxSheets = 64;
  return limits;
}

// Opens the workbook and reads every sheet; gives how many cells had text.
inline qint64 readEverything(const QByteArray &file, const ReadLimits &limits) {
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<WorkbookReader> reader = WorkbookReader::openData(file, limits, &failure);
  if (!reader) return 0;
  QStringList names;
  if (reader->sheetNames(&names) != ReadFailure::None) return 0;
  qint64 seen = 0;
  for (int sheet = 0; sheet < names.size() && sheet < 8; ++sheet) {
    reader->readSheet(sheet, 4, [&](qint64, qint64 repeat, const CellRow &cells) {
      for (const Cell &cell : cells) seen += cell.text.size() > 0 ? repeat % 7 + 1 : 0;
      return true;
    });
  }
  return seen;
}

}  // namespace workbook_fuzz

#pragma once
// Builds small workbook files inside the tests: zips written with libzip,
// some deliberately broken. Header-only, shared by the spreadsheet tests.

#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

namespace spreadsheet_test {

using ZipEntries = QList<QPair<QString, QByteArray>>;

inline QString fixture(const QString &name) {
  return QStringLiteral(CORVANE_SPREADSHEET_FIXTURES "/") + name;
}

inline QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &data) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Writes a zip of `entries` (deflated, or stored when `store`); with a
// password every entry is AES-256 encrypted.
inline bool writeZip(const QString &path, const ZipEntries &entries, bool store = false,
                     const char *password = nullptr) {
  int error = 0;
  zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  for (const auto &[name, data] : entries) {
    // libzip reads the data when the archive is closed; keep a copy alive until then.
    void *copy = malloc(static_cast<size_t>(data.size()) + 1);
    memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
    zip_source_t *source = zip_source_buffer(archive, copy, static_cast<zip_uint64_t>(data.size()), 1);
    const zip_int64_t index =
        zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
    if (password != nullptr)
      zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password);
  }
  return zip_close(archive) == 0;
}

inline const char *kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The parts of a minimal xlsx with one sheet "Sheet1" whose XML is `sheet`
// and, when given, a shared string table.
inline ZipEntries xlsxParts(const QByteArray &sheet, const QByteArray &sharedStrings = {}) {
  const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  ZipEntries parts{
      {QStringLiteral("[Content_Types].xml"),
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
      {QStringLiteral("_rels/.rels"),
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
       "</Relationships>"},
      {QStringLiteral("xl/workbook.xml"),
       "<workbook xmlns=\"" + QByteArray(kMain) + "\" xmlns:r=\"" + rel +
           "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {QStringLiteral("xl/_rels/workbook.xml.rels"),
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
       "</Relationships>"},
      {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
  };
  if (!sharedStrings.isEmpty()) parts.append({QStringLiteral("xl/sharedStrings.xml"), sharedStrings});
  return parts;
}

// A worksheet whose sheetData holds `rows`.
inline QByteArray worksheet(const QByteArray &rows) {
  return "<worksheet xmlns=\"" + QByteArray(kMain) + "\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// Rows of one inline-string cell each: "<row><c t=\"inlineStr\">...".
inline QByteArray inlineRows(const QList<QByteArray> &values) {
  QByteArray rows;
  for (const QByteArray &value : values)
    rows += "<row><c t=\"inlineStr\"><is><t>" + value + "</t></is></c></row>";
  return rows;
}

// Overwrites the uncompressed size that the zip at `path` records for its
// entry `name`, in the local header and the central directory.
inline bool patchUncompressedSize(const QString &path, const QByteArray &name, quint32 size) {
  QByteArray data = readFile(path);
  auto put32 = [&data](qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  int patched = 0;
  for (qsizetype at = 0; (at = data.indexOf(name, at)) >= 0; at += name.size()) {
    if (at >= 30 && data.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4)) {
      put32(at - 30 + 22, size);
      ++patched;
    } else if (at >= 46 && data.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4)) {
      put32(at - 46 + 24, size);
      ++patched;
    }
  }
  return patched == 2 && writeFile(path, data);
}

}  // namespace spreadsheet_test

/*
 * Writes the export rows as a three-column xlsx of text cells, refusing more rows than a sheet
 * holds or any cell over the writer's character limit. The entry point resolves and creates the
 * folder and makes a temporary file beside the target. writeWorkbook fills that file through
 * XlsxTextWriter, and only then is it renamed over the target. Each failure comes back as a Greek
 * message in ExportResult; the writer's own error text is only logged.
 */
#include "core/spreadsheet/protocol_numbers_export.h"

#include "core/spreadsheet/xlsx_text_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtDebug>
#include <filesystem>
#include <memory>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// The most rows of one worksheet.
constexpr qint64 kMaxSheetRows = 1'048'576;

// The path is shown with the platform's separators, so on Windows the folder part appears with
// backslashes.
QString cannotWrite(const QString &path) {
  return u"Δεν ήταν δυνατή η εγγραφή του αρχείου «%1»."_s.arg(QDir::toNativeSeparators(path));
}

// Writes the workbook to `path` (an existing file, which is replaced).
// Returns an error text, or a null string when the whole file was written.
QString writeWorkbook(const QList<ExportRow> &rows, const QString &path, const QString &shownPath) {
  // Every cell is checked before anything is written, so an overlong value refuses the file and
  // names its row counted from 1: the entry at index 4 is reported as row 5.
  for (qsizetype row = 0; row < rows.size(); ++row) {
    const ExportRow &entry = rows[row];
    for (const QString *cell : {&entry.protocolNumber, &entry.userName, &entry.date}) {
      if (cell->size() > XlsxTextWriter::maxCellChars)
        return u"Η τιμή στη γραμμή %1 ξεπερνά τους 32767 χαρακτήρες που χωρά ένα κελί."_s.arg(row +
                                                                                              1);
    }
  }
  XlsxTextSheet sheet;
  sheet.name = u"Sheet1"_s;
  sheet.rowCount = rows.size();
  sheet.columnCount = 3;
  // Columns 0, 1 and 2 give the protocol number, user name and date. The lambda holds `rows` by
  // reference, so it may only be called during the write below.
  sheet.cellText = [&rows](qsizetype row, int column) {
    const ExportRow &entry = rows[row];
    return column == 0 ? entry.protocolNumber : column == 1 ? entry.userName : entry.date;
  };
  const QString error = XlsxTextWriter::write(path, sheet);
  if (error.isNull()) return {};
  // The writer's detail goes only to the log; the user is shown the target path, not the temporary
  // file's name.
  qWarning().noquote() << "Export not written:" << error;
  return cannotWrite(shownPath);
}

}  // namespace

ExportResult writeProtocolNumbersWorkbook(const QList<ExportRow> &rows, const QString &folder,
                                          const QString &fileName) {
  ExportResult result;
  const QDir dir(QDir(folder).absolutePath());
  const QString target = dir.absoluteFilePath(fileName);
  if (rows.size() > kMaxSheetRows) {
    result.error =
        u"Οι αριθμοί πρωτοκόλλου (%1) είναι περισσότεροι από όσες γραμμές χωρά ένα φύλλο (%2)."_s
            .arg(rows.size())
            .arg(kMaxSheetRows);
    return result;
  }
  if (!dir.mkpath(u"."_s)) {
    result.error = u"Δεν ήταν δυνατή η δημιουργία του φακέλου «%1»."_s.arg(
        QDir::toNativeSeparators(dir.absolutePath()));
    return result;
  }

  // Written beside the target and renamed over it only when complete.
  QTemporaryFile temporary(dir.absoluteFilePath(u".%1.XXXXXX"_s.arg(fileName)));
  if (!temporary.open()) {
    result.error = cannotWrite(target);
    return result;
  }
  temporary.close();
  const QString error = writeWorkbook(rows, temporary.fileName(), target);
  // Each early return lets the QTemporaryFile destructor remove the unfinished file, so the
  // previous target stays as it was.
  if (!error.isNull()) {
    result.error = error;
    return result;
  }
  std::error_code code;
  std::filesystem::rename(std::filesystem::path(temporary.fileName().toStdU16String()),
                          std::filesystem::path(target.toStdU16String()), code);
  if (code) {
    result.error = cannotWrite(target);
    return result;
  }
  temporary.setAutoRemove(false);  // it is the target now
  result.path = target;
  return result;
}

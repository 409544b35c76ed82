#include "core/spreadsheet/protocol_numbers_export.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <memory>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// The most rows of one worksheet.
constexpr qint64 kMaxSheetRows = 1'048'576;

QString cannotWrite(const QString &path) {
  return u"Δεν ήταν δυνατή η εγγραφή του αρχείου «%1»."_s.arg(QDir::toNativeSeparators(path));
}

struct WorkbookCloser {
  void operator()(lxw_workbook *workbook) const { workbook_close(workbook); }
};

// Writes the workbook to `path` (an existing file, which is overwritten).
// Returns an error text, or a null string when the whole file was written.
QString writeWorkbook(const QList<ExportRow> &rows, const QString &path, const QString &shownPath) {
  const QByteArray nativePath = QFile::encodeName(path);
  const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
  lxw_workbook_options options{};
  // Rows go straight to a temporary file: memory stays flat however many there are.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char *>(tmpDir.constData());
  lxw_workbook *workbook = workbook_new_opt(nativePath.constData(), &options);
  if (workbook == nullptr) return cannotWrite(shownPath);
  std::unique_ptr<lxw_workbook, WorkbookCloser> guard(workbook);
  lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
  if (sheet == nullptr) return cannotWrite(shownPath);

  lxw_row_t row = 0;
  for (const ExportRow &entry : rows) {
    const QString *cells[] = {&entry.protocolNumber, &entry.userName, &entry.date};
    for (lxw_col_t column = 0; column < 3; ++column) {
      if (cells[column]->isEmpty()) continue;
      const lxw_error error =
          worksheet_write_string(sheet, row, column, cells[column]->toUtf8().constData(), nullptr);
      if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        return u"Η τιμή στη γραμμή %1 ξεπερνά τους 32767 χαρακτήρες που χωρά ένα κελί."_s.arg(
            row + 1);
      if (error != LXW_NO_ERROR) return cannotWrite(shownPath);
    }
    ++row;
  }
  if (workbook_close(guard.release()) != LXW_NO_ERROR) return cannotWrite(shownPath);
  return {};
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

#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The system's file-open dialogs of the program: exactly one existing file
// of the file system. They return at once; `callback` runs once with the
// chosen file's full path, or with nothing when the user cancels. The
// callback is not run if `context` is destroyed first. The file is neither
// opened nor read here.
using FilePickerCallback = std::function<void(const std::optional<QString> &path)>;

// Spreadsheets: "Επιλογή αρχείου excel (.xlsx) ή ods", xlsx and ods files.
void openFilePickerTracking(QWidget *context, FilePickerCallback callback);
// Scanned receipts: "Επιλογή αρχείου PDF, TIF ή TIFF", pdf, tif and tiff files.
void openFilePickerMondrel(QWidget *context, FilePickerCallback callback);

namespace FilePicker {

// How a file-open dialog was asked for.
struct Request {
  QString title;
  QStringList nameFilters;  // Qt name filters, e.g. "Excel, ods (*.xlsx *.ods)"
  QString defaultSuffix;
};

// For tests: the next picker opens no dialog and answers `answer` instead
// (asynchronously, as a real dialog would). Used once.
void setNextAnswer(std::optional<QString> answer);
// For tests: the request of the most recent picker call, dialog or not.
Request lastRequest();

}  // namespace FilePicker

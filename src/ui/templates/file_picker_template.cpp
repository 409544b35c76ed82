/*
 * Opens a non-blocking file-open dialog from a request and passes the picked path to a callback at
 * most once. When a test has queued an answer, no dialog opens and that answer is delivered
 * through the event loop instead. Every call records its request first, so lastRequest() also sees
 * scripted calls. The queued answer and the last request live in function-local statics that all
 * pickers share.
 */
#include "ui/templates/file_picker_template.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

struct PendingAnswer {
  bool set = false;
  std::optional<QString> answer;
};

PendingAnswer &pendingAnswer() {
  static PendingAnswer pending;
  return pending;
}

FilePicker::Request &lastRequestStore() {
  static FilePicker::Request request;
  return request;
}

void openFilePicker(QWidget *context, const FilePicker::Request &request,
                    FilePickerCallback callback) {
  lastRequestStore() = request;

  // The callback must run once, whatever ends the dialog; shared so both
  // the accept and the reject path can reach it.
  auto deliver = std::make_shared<FilePickerCallback>(std::move(callback));
  auto answer = [deliver](const std::optional<QString> &path) {
    if (!*deliver) return;
    // Emptying the stored callback before calling it turns any later signal into a no-op, so the
    // callback runs at most once.
    FilePickerCallback once = std::exchange(*deliver, nullptr);
    once(path);
  };

  PendingAnswer &pending = pendingAnswer();
  if (pending.set) {
    // Resetting the whole pending answer to its default also clears `set`, so this call alone uses
    // the scripted answer.
    const std::optional<QString> scripted = std::exchange(pending, {}).answer;
    QObject *receiver = context ? static_cast<QObject *>(context) : qApp;
    // A zero-delay timer delivers the answer after the current call returns; if the receiver is
    // destroyed first, the answer is dropped.
    QTimer::singleShot(0, receiver, [answer, scripted] { answer(scripted); });
    return;
  }

  // Open asynchronously (window-modal): exec() or getOpenFileName() would nest
  // an event loop inside the caller. Qt uses the platform's own dialog where
  // there is one.
  auto *dialog = new QFileDialog(context, request.title);
  dialog->setObjectName(QStringLiteral("filePicker"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters(request.nameFilters);
  // With no filters, value(0) gives an empty string.
  dialog->selectNameFilter(request.nameFilters.value(0));
  dialog->setDefaultSuffix(request.defaultSuffix);

  // Without a context, the dialog itself is the receiver, so the connections end when the dialog
  // deletes itself on close.
  QObject *receiver = context ? static_cast<QObject *>(context) : dialog;
  QObject::connect(dialog, &QFileDialog::fileSelected, receiver, [answer](const QString &file) {
    answer(file.isEmpty() ? std::nullopt : std::optional<QString>(file));
  });
  QObject::connect(dialog, &QFileDialog::rejected, receiver, [answer] { answer(std::nullopt); });
  dialog->open();
}

}  // namespace

void openFilePickerTracking(QWidget *context, FilePickerCallback callback) {
  openFilePicker(context,
                 {QStringLiteral("Επιλογή αρχείου excel (.xlsx) ή ods"),
                  {QStringLiteral("Excel, ods (*.xlsx *.ods)")},
                  QStringLiteral("xlsx")},
                 std::move(callback));
}

void openFilePickerMondrel(QWidget *context, FilePickerCallback callback) {
  openFilePicker(context,
                 {QStringLiteral("Επιλογή αρχείου PDF, TIF ή TIFF"),
                  {QStringLiteral("PDF, TIF, TIFF (*.pdf *.tif *.tiff)")},
                  QStringLiteral("pdf")},
                 std::move(callback));
}

namespace FilePicker {

void setNextAnswer(std::optional<QString> answer) { pendingAnswer() = {true, std::move(answer)}; }

Request lastRequest() { return lastRequestStore(); }

}  // namespace FilePicker

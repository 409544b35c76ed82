/*
 * Chains the import through callbacks that share one ImportRun: the file picker yields a path, a
 * checking dialog is shown, read() decodes the file on a worker, and handle() acts on the result
 * back on the interface thread, possibly asking for a sheet and reading again with its index. Each
 * closure holds the same shared_ptr, so the run lives as long as any pending step.
 */
#include "ui/screens/report_tracking_screen/import_protocol_numbers_from_file.h"

#include "core/file_formats.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/loading_dialog.h"
#include "ui/dialogs/multi_select_dialog.h"
#include "ui/icons.h"
#include "ui/templates/file_picker_template.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

const QString kCheckingText = QStringLiteral("Γίνεται έλεγχος του αρχείου\nΠαρακαλώ περιμένετε");
const QString kSheetQuestion = QStringLiteral(
    "Το αρχείο που επιλέξατε έχει πάνω από ενα φύλλο (sheet)\n"
    "Επιλέξτε ποιο από τα παρακάτω περιέχει τους αριθμούς πρωτοκόλλου");
constexpr int kWaitBeforeReadingMs = 500;

// One run of the import: the dialogs it opened and where its answer goes.
struct ImportRun {
  QPointer<QWidget> context;
  QString path;
  ImportCallback done;

  void finish(const std::optional<QList<ImportedEntry>> &entries) {
    ModalOverlay::closeTopmost(context);  // the checking dialog
    if (done) done(entries);
  }
};

void read(const std::shared_ptr<ImportRun> &run, std::optional<int> sheet);

void handle(const std::shared_ptr<ImportRun> &run, const ProtocolNumberImport &result) {
  // When context is gone no dialog is touched and done is never called.
  if (!run->context) return;
  switch (result.status) {
    case ProtocolNumberImport::Status::Imported:
      run->finish(result.entries);
      return;
    case ProtocolNumberImport::Status::Refused:
      // The checking dialog is closed before the error dialog opens over the same context.
      ModalOverlay::closeTopmost(run->context);
      showErrorDialog(run->context, result.error, QString::fromUtf16(kImportRefusalTitle));
      if (run->done) run->done(std::nullopt);
      return;
    case ProtocolNumberImport::Status::ChooseSheet: {
      const QStringList names = result.sheetNames;
      multiSelectDialog(run->context, kSheetQuestion, names, MaterialIcon::warning,
                        [run, names](const std::optional<QString> &entry) {
                          if (!run->context) return;
                          // A cancelled choice or a name not in the list gives -1 and ends the run
                          // with nothing.
                          const int index = entry ? int(names.indexOf(*entry)) : -1;
                          if (index < 0) return run->finish(std::nullopt);
                          // The read is repeated with the chosen sheet's index in place of
                          // nullopt.
                          read(run, index);
                        });
      return;
    }
  }
}

void read(const std::shared_ptr<ImportRun> &run, std::optional<int> sheet) {
  // A large workbook takes long to decode: read it on a worker while the
  // checking dialog stays on screen; the watcher drops the answer if the
  // screen is gone by then.
  auto *watcher = new QFutureWatcher<ProtocolNumberImport>(run->context);
  // The watcher is its own receiver, so the slot runs on the interface thread; deleteLater only
  // defers deletion, so result() is still valid on the next line.
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [run, watcher] {
    watcher->deleteLater();
    handle(run, watcher->result());
  });
  // The worker lambda copies the path and sheet and never touches ImportRun or any widget.
  watcher->setFuture(QtConcurrent::run(
      [path = run->path, sheet] { return Formats::importProtocolNumbers(path, sheet); }));
}

}  // namespace

void importProtocolNumbersFromFile(QWidget *context, ImportCallback done) {
  auto run = std::make_shared<ImportRun>();
  run->context = context;
  run->done = std::move(done);
  openFilePickerTracking(context, [run](const std::optional<QString> &path) {
    if (!run->context) return;
    if (!path) {
      if (run->done) run->done(std::nullopt);
      return;
    }
    run->path = *path;
    showLoadingDialog(run->context, kCheckingText, false);
    // Reading starts 500 ms after the checking dialog is shown; with context as the timer's
    // receiver, the read never starts once the screen is gone.
    QTimer::singleShot(kWaitBeforeReadingMs, run->context, [run] { read(run, std::nullopt); });
  });
}

/*
 * Daily protocol-number page. A stacked widget switches between the table (0), a loading view (1)
 * and a failure view (2) according to LoadState. Row 0 of the table holds the page's own entry
 * editors, wired to submitNewRow. The list loads only after the fetch button has been pressed
 * once, and a run counter discards stale replies. Server calls go through AppContext's
 * reportTracking client with callbacks that close the loading dialog and show a result dialog.
 * Import opens a full-page review screen whose JSON is sent in one batch. The admin export writes
 * a workbook on a worker thread.
 */
#include "ui/screens/report_tracking_screen/daily_report_tracking.h"

#include "core/clock.h"
#include "core/constants.h"
#include "core/global_vars.h"
#include "core/report_tracking/tracking_row.h"
#include "core/services/report_tracking_client.h"
#include "core/file_formats.h"
#include "ui/app_context.h"
#include "ui/constants.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/loading_dialog.h"
#include "ui/dialogs/show_downloaded_file_dialog.h"
#include "ui/dialogs/success_dialog.h"
#include "ui/dialogs/warning_dialog.h"
#include "ui/icons.h"
#include "ui/screens/report_tracking_screen/add_new_row.h"
#include "ui/screens/report_tracking_screen/add_notes_data_cell.h"
#include "ui/screens/report_tracking_screen/daily_import_from_file_screen.h"
#include "ui/screens/report_tracking_screen/daily_tracking_model.h"
#include "ui/screens/report_tracking_screen/import_protocol_numbers_from_file.h"
#include "ui/screens/report_tracking_screen/notes_data_cell.h"
#include "ui/screens/report_tracking_screen/protocol_number_data_cell.h"
#include "ui/screens/report_tracking_screen/tracking_page_parts.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/templates/card_button.h"
#include "ui/templates/no_more_data.h"
#include "ui/templates/text_controller.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QDir>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kFailedTitle = QStringLiteral("Αποτυχία καταχώρισης");
const QString kSuccessTitle = QStringLiteral("Επιτυχής καταχώρηση!");
const QString kHistoryFailedTitle = QStringLiteral("Αποτυχία λήψης ιστορικού");
const QString kCode = QStringLiteral("code");

// A reply that is not an object, or has no "code" key, gives an empty string, so it counts as
// success in the checks below.
QString dataCode(const QJsonValue &reply) { return reply.toObject().value(kCode).toString(); }
// Gives an empty array when the reply or its "data" field has a different shape.
QJsonArray dataList(const QJsonValue &reply) {
  return reply.toObject().value(QStringLiteral("data")).toArray();
}

}  // namespace

DailyReportTracking::DailyReportTracking(AppContext &context, QWidget *parent)
    : QWidget(parent),
      m_context(context),
      globalVarsInstance(context.globalVars),
      m_newNumber(new TextController(this)),
      m_newNotes(new TextController(this)),
      m_stack(new QStackedWidget) {
  setObjectName(QStringLiteral("dailyReportTracking"));

  QFrame *card = TrackingPage::card(this);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->addWidget(card);
  auto *cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(0, 0, 0, 0);
  cardLayout->addWidget(m_stack);

  // Table view: the table (entry row first) and the end marker under it.
  auto *tablePage = new QWidget;
  auto *tableLayout = new QVBoxLayout(tablePage);
  tableLayout->setContentsMargins(8, 8, 8, 8);
  m_table = new TrackingTableView(tablePage);
  m_table->setObjectName(QStringLiteral("dailyTable"));
  m_model = new DailyTrackingModel(globalVarsInstance.loggedUserName,
                                   globalVarsInstance.loggedUserOffice, m_table);
  m_table->setModel(m_model);
  auto *numbers = new ProtocolNumberDelegate(true, m_table);
  m_table->setItemDelegateForColumn(DailyTrackingModel::Number, numbers);
  m_table->setItemDelegateForColumn(DailyTrackingModel::Notes, new NotesDelegate(this, m_table));
  m_table->setColumnWidths({290, 170, 240, 190});
  connect(numbers, &ProtocolNumberDelegate::historyRequested, this,
          &DailyReportTracking::handleShowHistory);
  tableLayout->addWidget(m_table);
  auto *endMarker = new NoMoreData(tablePage);
  tableLayout->addWidget(endMarker, 0, Qt::AlignHCenter);
  tableLayout->addStretch(1);
  tableLayout->addSpacing(88);  // room for the floating buttons under the marker
  // Must run after setModel, since it places widgets at index(0, …) of the model. Row 0 always
  // exists because rowCount is one more than the loaded count.
  placeEntryRow();

  // The order of these three pages fixes the indexes used by showState: table 0, loading 1, failed
  // 2.
  m_stack->addWidget(tablePage);
  m_stack->addWidget(loadingWidget());
  m_stack->addWidget(TrackingPage::failedView());

  m_buttons = TrackingPage::floatingButtons(card);
  auto *importButton = new CardButton(QStringLiteral("Εισαγωγή από αρχείο"),
                                      [this] { startImport(); },
                                      materialIcon(MaterialIcon::simCardDownload, Qt::white));
  importButton->setObjectName(QStringLiteral("importButton"));
  m_fetchButton = roundButton(MaterialIcon::systemUpdateAlt, QStringLiteral("Λήψη δεδομένων"),
                              Theme::primary);
  m_fetchButton->setObjectName(QStringLiteral("fetchButton"));
  connect(m_fetchButton, &QToolButton::clicked, this, &DailyReportTracking::pressFetch);
  m_buttons->layout()->addWidget(importButton);
  m_buttons->layout()->addWidget(m_fetchButton);
  // Export is offered only when the signed-in user is an administrator.
  if (globalVarsInstance.isAdmin) {
    QToolButton *exportButton =
        roundButton(MaterialIcon::arrowDownward,
                    QStringLiteral("Εξαγωγή όλων των αριθμών πρωτοκόλλου σε αρχείο εξέλ"), Theme::primary);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    connect(exportButton, &QToolButton::clicked, this, &DailyReportTracking::fetchDailyTrackingAll);
    m_buttons->layout()->addWidget(exportButton);
  }
  // Idle shows the table page with only the entry row, plus the buttons.
  showState(LoadState::Idle);
}

void DailyReportTracking::placeEntryRow() {
  // Reads both controllers when called, so Enter in either editor and the submit button all send
  // what is currently typed.
  auto submit = [this] { handleAddNewRow(m_newNumber->text(), m_newNotes->text()); };

  auto *numberCell = new QWidget;
  auto *numberLayout = new QHBoxLayout(numberCell);
  numberLayout->setContentsMargins(6, 0, 6, 0);
  numberLayout->setSpacing(8);
  numberLayout->addWidget(new AddNewProtocolNumber(m_newNumber, submit), 1);
  QToolButton *submitButton = roundButton(MaterialIcon::check, QStringLiteral("Υποβολή"),
                                          Theme::primary, ProtocolNumberDelegate::buttonSize);
  submitButton->setObjectName(QStringLiteral("submitNewRowButton"));
  connect(submitButton, &QToolButton::clicked, this, submit);
  numberLayout->addWidget(submitButton);
  m_table->setIndexWidget(m_model->index(0, DailyTrackingModel::Number), numberCell);

  auto *date = new GetCurrentDate;
  m_table->setIndexWidget(m_model->index(0, DailyTrackingModel::Date), date);

  auto *notesCell = new QWidget;
  auto *notesLayout = new QHBoxLayout(notesCell);
  notesLayout->setContentsMargins(8, 0, 8, 0);
  notesLayout->addWidget(new AddNotesDataCell(m_newNotes, submit, false));
  m_table->setIndexWidget(m_model->index(0, DailyTrackingModel::Notes), notesCell);
}

void DailyReportTracking::showState(LoadState state) {
  m_loadState = state;
  // While the list loads only the loading view shows: no table, no buttons.
  m_stack->setCurrentIndex(state == LoadState::Loading ? 1 : state == LoadState::Failed ? 2 : 0);
  m_buttons->setVisible(state != LoadState::Loading);
}

void DailyReportTracking::pressFetch() {
  // The first press turns fetching on for good and turns the button into a refresh button. Every
  // press then reloads.
  if (!m_fetchEnabled) {
    m_fetchEnabled = true;
    m_fetchButton->setIcon(materialIcon(MaterialIcon::sync, Qt::white));
    m_fetchButton->setToolTip(QStringLiteral("Ανανέωση"));
  }
  fetchDailyTracking();
  // Scrolls immediately, while the load is still running.
  TrackingPage::scrollToTop(m_table);
}

void DailyReportTracking::fetchDailyTracking() {
  // Nothing loads before the first press of the fetch button.
  if (!m_fetchEnabled) return;
  // Each load takes a new run number. Pressing twice gives runs 1 and 2; if run 1's reply arrives
  // after m_loadRun became 2, it is dropped without emitting loadFinished.
  const quint64 run = ++m_loadRun;
  showState(LoadState::Loading);
  m_context.reportTracking.getDailyTracking(
      globalVarsInstance, this, [this, run](const ApiResult &result) {
        if (run != m_loadRun) return;  // a newer load replaced this one
        if (!result.ok) {
          showState(LoadState::Failed);
        } else {
          m_model->setRows(dataList(result.value));
          showState(LoadState::Done);
        }
        Q_EMIT loadFinished();
      });
}

void DailyReportTracking::handleAddNewRow(const QString &number, const QString &notes) {
  // On a rejected number the message ends with its length; a 15-character entry gives "…πλήθος
  // χαρακτήρων: 15".
  if (!isValidProtocolNumber(number)) {
    showErrorDialog(this,
                    QStringLiteral("Ο αριθμός πρωτοκόλλου πρέπει να αποτελείται από είτε από (17 "
                                   "αριθμητικούς χαρακτήρες) είτε από (16 χαρακτήρες όπου οι 2 "
                                   "πρώτοι είναι \"rq\").\nΟ αριθμός πρωτοκόλλου που δώθηκε έχει "
                                   "πλήθος χαρακτήρων:") +
                        QLatin1Char(' ') + QString::number(number.size()),
                    QStringLiteral("Λανθασμένος Αρ. πρωτοκόλλου"));
    return;
  }
  submitNewRow(number, notes);
}

void DailyReportTracking::submitNewRow(const QString &number, const QString &notes) {
  // The date is taken when the row is submitted, in dd/MM/yyyy form.
  const QJsonObject record{
      {QStringLiteral("protocolNumber"), number},
      {QStringLiteral("username"), globalVarsInstance.loggedUserName},
      {QStringLiteral("office"), globalVarsInstance.loggedUserOffice},
      {QStringLiteral("date"), Clock::today().toString(QStringLiteral("dd/MM/yyyy"))},
      {QStringLiteral("notes"), notes},
  };
  showLoadingDialog(this, QStringLiteral("Γίνεται υποβολή"));
  m_context.reportTracking.submitDailyTracking(
      globalVarsInstance, record, this, [this, number](const ApiResult &result) {
        // The loading dialog is closed first, so the result dialog is the topmost one.
        ModalOverlay::closeTopmost(this);
        // A reply that arrived but carries code "error" also fails. In that case the reason is
        // left empty, because result.error belongs to transport failures.
        const bool failed = !result.ok || dataCode(result.value) == u"error";
        if (failed) {
          const QString reason = result.ok ? QString() : result.error;
          showErrorDialog(this,
                          QStringLiteral("Η καταχώρηση του αριθμού πρωτοκόλου \"") + number +
                              QStringLiteral("\" δεν ήταν επιτυχής.\n") + reason,
                          kFailedTitle);
          return;
        }
        // The server reports a duplicate this way. The entry fields keep their text, as they do on
        // failure.
        if (result.value.toObject().value(QStringLiteral("description")).toString() ==
            u"nothing changed") {
          showWarningDialog(this, QStringLiteral("Δεν έγινε καμία αλλαγή"),
                            QStringLiteral("Η καταχώρηση αυτή υπάρχει ήδη"));
          return;
        }
        showSuccessDialog(this,
                          QStringLiteral("Ο αριθμός πρωτοκόλου \"") + number +
                              QStringLiteral("\" καταχωρήθηκε επιτυχώς"),
                          kSuccessTitle);
        // The fields are cleared only after a real insert. The loaded list is not reloaded here.
        m_newNumber->clear();
        m_newNotes->clear();
      });
}

void DailyReportTracking::handleShowHistory(const QString &protocolNumber) {
  showLoadingDialog(this, QStringLiteral("Γίνεται λήψη ιστορικού..."));
  m_context.reportTracking.dailyTrackingHistory(
      globalVarsInstance, protocolNumber, this, [this](const ApiResult &result) {
        ModalOverlay::closeTopmost(this);
        if (!result.ok) {
          // The failure, then (over it) the general message: two dialogs.
          showErrorDialog(this, result.error, kHistoryFailedTitle);
          showErrorDialog(this, QStringLiteral("Κάτι πήγε στραβά"), kHistoryFailedTitle);
          return;
        }
        showHistoryDialog(this, dataList(result.value), HistoryKind::Daily);
      });
}

void DailyReportTracking::fetchDailyTrackingAll() {
  showLoadingDialog(this, QStringLiteral("Παρακαλώ περιμένετε..."));
  // The file name uses today's date at the time of the press, not at the time of the reply.
  const QString fileName = exportFileName(Clock::today());
  m_context.reportTracking.getDailyTrackingAll(
      globalVarsInstance, this, [this, fileName](const ApiResult &result) {
        // On failure the loading dialog closes here. On success it stays open until the workbook
        // is written.
        if (!result.ok) {
          ModalOverlay::closeTopmost(this);
          showErrorDialog(this, result.error, QStringLiteral("Αποτυχία λήψης δεδομένων"));
          return;
        }
        // Each exported row keeps three fields: number, username and date. Office and notes are
        // left out.
        QList<ExportRow> rows;
        const QJsonArray list = dataList(result.value);
        rows.reserve(list.size());
        for (const QJsonValue &value : list) {
          const TrackingRow row = value.toObject();
          rows.append({rowText(row, TrackingKey::protocolNumber), rowText(row, TrackingKey::username),
                       rowText(row, TrackingKey::date)});
        }
        // Writing a large workbook takes a while: off the interface thread,
        // behind the loading dialog.
        auto *watcher = new QFutureWatcher<ExportResult>(this);
        // finished is delivered on the interface thread, so it can touch dialogs.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, fileName] {
          // Deletion is deferred, so reading the result on the next line is still valid.
          watcher->deleteLater();
          const ExportResult written = watcher->result();
          ModalOverlay::closeTopmost(this);
          if (!written.ok()) {
            showErrorDialog(this, written.error, QStringLiteral("Αποτυχία λήψης δεδομένων"));
            return;
          }
          showSuccessDownloadDialog(fileName);
        });
        // The rows are moved into the task and the file name is copied. The task builds the
        // workbook from those values and the folder path.
        watcher->setFuture(QtConcurrent::run([rows = std::move(rows), fileName] {
          return Formats::writeProtocolNumbersWorkbook(rows, exportFolder(), fileName);
        }));
      });
}

void DailyReportTracking::showSuccessDownloadDialog(const QString &fileName) {
  // Resolves the folder relative to the process's current directory and uses the platform's
  // separators for display.
  const QString path =
      QDir::toNativeSeparators(QDir::current().absoluteFilePath(exportFolder() + u'/' + fileName));
  // If the downloaded-file dialog reports failure, a fixed error with a reference code is shown
  // instead.
  if (!showDownloadedFileDialog(this, path))
    showErrorDialog(this,
                    QStringLiteral("Παρακαλώ να αναφέρετε αυτό το σφάλμα με κωδικό: "
                                   "404_daily_report_tracking"),
                    QStringLiteral("Μη αναμενόμενο σφάλμα"));
}

void DailyReportTracking::startImport() {
  importProtocolNumbersFromFile(this, [this](const std::optional<QList<ImportedEntry>> &entries) {
    // Only a delivered list opens the review screen; an empty optional ends the import here.
    if (entries) insertProtocolNumberToDatabaseFromImport(*entries);
  });
}

void DailyReportTracking::insertProtocolNumberToDatabaseFromImport(
    const QList<ImportedEntry> &entries) {
  // The screen is created without a parent and handed to openFullPage. It deletes itself after
  // emitting finished.
  auto *page = new DailyImportFromFileScreen(globalVarsInstance, entries);
  connect(page, &DailyImportFromFileScreen::finished, this,
          [this](const std::optional<QString> &json) {
            // Cancel gives an empty optional, so nothing is sent.
            if (!json) return;
            showLoadingDialog(this,
                              QStringLiteral("Γίνεται φόρτωση των αριθμών πρωτοκόλλων στην βάση..."));
            // Text that does not parse as a JSON array yields an empty array, which is still
            // submitted.
            const QJsonArray rows = QJsonDocument::fromJson(json->toUtf8()).array();
            m_context.reportTracking.submitDailyTrackingMany(
                globalVarsInstance, rows, this, [this](const ApiResult &result) {
                  ModalOverlay::closeTopmost(this);
                  // The same failure rule as for single rows: a transport error, or code "error"
                  // in the reply.
                  if (!result.ok || dataCode(result.value) == u"error") {
                    showErrorDialog(this, result.ok ? QString() : result.error, kFailedTitle);
                    return;
                  }
                  showSuccessDialog(this, QString(), kSuccessTitle);
                });
          });
  TrackingPage::openFullPage(this, page);
}

/*
 * Drives the box page. A fetch or the pending filter replaces m_rows from the report-tracking
 * service, resets the model and emits rowsReplaced. Saving runs commitChanges, then a
 * confirmation, then insertToDatabase. Importing runs the file picker, then
 * BoxImportFromFileScreen, whose JSON goes straight to insertToDatabase. The save button is shown
 * only while the rows have unsaved changes, rechecked on each model edit and after each load or
 * save.
 */
#include "ui/screens/report_tracking_screen/box_tracking.h"

#include "core/global_vars.h"
#include "core/report_tracking/all_offices.h"
#include "core/services/report_tracking_client.h"
#include "ui/app_context.h"
#include "ui/dialogs/confirmation_dialog.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/loading_dialog.h"
#include "ui/dialogs/multi_select_dialog.h"
#include "ui/dialogs/success_dialog.h"
#include "ui/dialogs/warning_dialog.h"
#include "ui/icons.h"
#include "ui/screens/report_tracking_screen/box_import_from_file_screen.h"
#include "ui/screens/report_tracking_screen/box_table.h"
#include "ui/screens/report_tracking_screen/box_tracking_model.h"
#include "ui/screens/report_tracking_screen/import_protocol_numbers_from_file.h"
#include "ui/screens/report_tracking_screen/protocol_number_data_cell.h"
#include "ui/screens/report_tracking_screen/tracking_page_parts.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/templates/card_button.h"
#include "ui/templates/no_more_data.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QJsonDocument>
#include <QToolButton>

namespace {
// The only choice the date-filter dialog offers; the answer is compared against it.
const QString kPendingChoice = QStringLiteral("Κουτιά που δεν έχουν σταλεί");
// A reply that is not an object, or that has no "data" array, gives an empty array and so no rows.
QJsonArray dataList(const QJsonValue &reply) {
  return reply.toObject().value(QStringLiteral("data")).toArray();
}
}  // namespace

BoxTracking::BoxTracking(AppContext &context, QWidget *parent)
    : QWidget(parent),
      m_context(context),
      globalVarsInstance(context.globalVars),
      m_allOffices(buildAllOffices()) {
  setObjectName(QStringLiteral("boxTracking"));

  QFrame *card = TrackingPage::card(this);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->addWidget(card);
  auto *layout = new QVBoxLayout(card);
  layout->setContentsMargins(8, 8, 8, 8);

  const BoxTable table = makeBoxTable(m_rows, globalVarsInstance.loggedUserName,
                                      globalVarsInstance.loggedUserOffice, true, this);
  m_table = table.view;
  m_model = table.model;
  // Only this page's table gets the date filter in its header; the import table has none.
  m_table->header()->setFilterSection(BoxTrackingModel::Date);
  connect(m_table->header(), &TrackingHeader::filterClicked, this, &BoxTracking::handleDateFilter);
  connect(table.numbers, &ProtocolNumberDelegate::historyRequested, this,
          &BoxTracking::handleShowHistory);
  connect(m_model, &BoxTrackingModel::edited, this, &BoxTracking::updateSaveButton);
  layout->addWidget(m_table);
  layout->addWidget(new NoMoreData(card), 0, Qt::AlignHCenter);
  layout->addStretch(1);
  // The spacing keeps the floating buttons from covering the end of the card's content.
  layout->addSpacing(88);

  QWidget *buttons = TrackingPage::floatingButtons(card);
  auto *importButton = new CardButton(QStringLiteral("Εισαγωγή από αρχείο"),
                                      [this] { startImport(); },
                                      materialIcon(MaterialIcon::simCardDownload, Qt::white));
  importButton->setObjectName(QStringLiteral("importButton"));
  m_fetchButton = roundButton(MaterialIcon::systemUpdateAlt, QStringLiteral("Λήψη δεδομένων"),
                              Theme::primary);
  m_fetchButton->setObjectName(QStringLiteral("fetchButton"));
  connect(m_fetchButton, &QToolButton::clicked, this, &BoxTracking::pressFetch);
  m_saveButton = roundButton(MaterialIcon::save, QStringLiteral("Αποθήκευση αλλαγών"), Theme::primary);
  m_saveButton->setObjectName(QStringLiteral("saveButton"));
  connect(m_saveButton, &QToolButton::clicked, this, &BoxTracking::commitChanges);
  buttons->layout()->addWidget(importButton);
  buttons->layout()->addWidget(m_fetchButton);
  buttons->layout()->addWidget(m_saveButton);
  // Sets the save button's starting visibility from the new rows' flag.
  updateSaveButton();
}

void BoxTracking::updateSaveButton() {
  m_saveButton->setVisible(m_rows.hasUnsavedChanges());
  // Showing or hiding the save button changes the row's width, hence adjustSize before the move.
  // Example: a 1000 px host and a 300 px row put the row at x = 668, 32 px from the right.
  if (QWidget *row = m_saveButton->parentWidget()) {
    row->adjustSize();
    // The floating row keeps its right edge where it was.
    if (QWidget *host = row->parentWidget())
      row->move(host->width() - row->width() - 32, row->y());
  }
}

void BoxTracking::pressFetch() {
  // The first press switches fetching on and turns the button into a refresh button; until then
  // fetchBoxTracking returns at once.
  if (!m_fetchEnabled) {
    m_fetchEnabled = true;
    m_fetchButton->setIcon(materialIcon(MaterialIcon::sync, Qt::white));
    m_fetchButton->setToolTip(QStringLiteral("Ανανέωση"));
  }
  fetchBoxTracking();
  TrackingPage::scrollToTop(m_table);
}

void BoxTracking::fetchBoxTracking() {
  if (!m_fetchEnabled) return;
  // Unsaved edits are dropped by a load, without a question.
  m_rows.setHasUnsavedChanges(false);
  updateSaveButton();
  showLoadingDialog(this, QStringLiteral("Γίνεται λήψη δεδομένων"));
  // On failure the rows are emptied, so the table shows nothing rather than the old data.
  m_context.reportTracking.getBoxTracking(globalVarsInstance, this, [this](const ApiResult &result) {
    if (!result.ok) {
      m_rows.clearRows();
      m_model->reload();
      // The loading dialog is closed before the error dialog opens, so closeTopmost closes the
      // loading one.
      ModalOverlay::closeTopmost(this);
      showErrorDialog(this, result.error, QStringLiteral("Αποτυχία λήψης δεδομένων"));
      Q_EMIT rowsReplaced();
      return;
    }
    m_rows.replace(BoxRows::loadData(dataList(result.value)));
    m_model->reload();
    ModalOverlay::closeTopmost(this);
    Q_EMIT rowsReplaced();
  });
}

void BoxTracking::handleDateFilter() {
  multiSelectDialog(this, QStringLiteral("Επιλέξτε ένα από τα παρακάτω"), {kPendingChoice},
                    [this](const std::optional<QString> &choice) {
                      // A dismissed dialog (nullopt) or any other answer does nothing.
                      if (choice != kPendingChoice) return;
                      // Unlike a fetch, the filter shows no loading dialog and leaves the
                      // unsaved-changes flag as it is.
                      m_context.reportTracking.getPendingBoxes(
                          globalVarsInstance, this, [this](const ApiResult &result) {
                            // A failed filter shows nothing and keeps the rows.
                            if (!result.ok) return;
                            m_rows.replace(BoxRows::loadData(dataList(result.value)));
                            m_model->reload();
                            Q_EMIT rowsReplaced();
                          });
                    });
}

void BoxTracking::commitChanges() {
  const QJsonArray upload = m_rows.getDataForUpload();
  // When no row qualifies for upload, a warning is shown and nothing is sent.
  if (upload.isEmpty()) {
    showWarningDialog(this,
                      QStringLiteral("Δεν βρέθηκε καμία αλλαγή σε καμιά γραμμή.\nΠρέπει η γραμμή "
                                     "που θέλετε να αλλάξετε να έχει επιλεγμένη ημερομηνία"),
                      QStringLiteral("Δεν έγινε καμία αλλαγή"));
    return;
  }
  // The rows are captured now, before the question.
  const QString json = QString::fromUtf8(QJsonDocument(upload).toJson(QJsonDocument::Compact));
  showConfirmationDialog(
      this, QStringLiteral("Είστε σίγουροι ότι επιθυμείτε να αποθηκεύσετε τις αλλαγές;"),
      QStringLiteral("Οι αλλαγές θα αποθηκευτούν μόνο για τις γραμμές που έχουν ημερομηνία"),
      [this] {
        showWarningDialog(this, QStringLiteral("Δεν έγινε καμία αλλαγή"),
                          QStringLiteral("Ακυρώσατε την αποθηκεύση"));
      },
      [this, json] { insertToDatabase(json); });
}

void BoxTracking::insertToDatabase(const QString &json) {
  showLoadingDialog(this, QStringLiteral("Γίνεται φόρτωση των αριθμών πρωτοκόλλων στην βάση..."));
  // Takes JSON text because the import screen also delivers its rows as text; the text is parsed
  // back into the array sent.
  const QJsonArray rows = QJsonDocument::fromJson(json.toUtf8()).array();
  m_context.reportTracking.submitBoxTrackingMany(
      globalVarsInstance, rows, this, [this](const ApiResult &result) {
        ModalOverlay::closeTopmost(this);
        // Failure is either a failed request or an ok reply whose "code" is "error"; in the second
        // case the dialog gets no error text.
        if (!result.ok || result.value.toObject().value(QStringLiteral("code")).toString() == u"error") {
          showErrorDialog(this, result.ok ? QString() : result.error,
                          QStringLiteral("Αποτυχία καταχώρισης"));
          return;
        }
        showSuccessDialog(this, QString(), QStringLiteral("Επιτυχής καταχώρηση!"));
        // The flag is cleared only after a successful save; the rows are kept as they are, not
        // reloaded.
        m_rows.setHasUnsavedChanges(false);
        updateSaveButton();
      });
}

void BoxTracking::handleShowHistory(const QString &protocolNumber) {
  const QString title = QStringLiteral("Αποτυχία λήψης ιστορικού");
  showLoadingDialog(this, QStringLiteral("Γίνεται λήψη ιστορικού..."));
  m_context.reportTracking.boxTrackingHistory(
      globalVarsInstance, protocolNumber, this, [this, title](const ApiResult &result) {
        ModalOverlay::closeTopmost(this);
        if (!result.ok) {
          showErrorDialog(this, result.error, title);
          showErrorDialog(this, QStringLiteral("Κάτι πήγε στραβά"), title);
          return;
        }
        // The "data" array of the reply is shown as a box history.
        showHistoryDialog(this, dataList(result.value), HistoryKind::Box);
      });
}

void BoxTracking::startImport() {
  importProtocolNumbersFromFile(this, [this](const std::optional<QList<ImportedEntry>> &entries) {
    // A cancelled file choice gives nullopt and opens nothing.
    if (entries) getProtocolNumbersFromImportedFile(*entries);
  });
}

void BoxTracking::getProtocolNumbersFromImportedFile(const QList<ImportedEntry> &entries) {
  // Created without a parent; openFullPage shows it, and the screen deletes itself once it has
  // finished.
  auto *page = new BoxImportFromFileScreen(globalVarsInstance, entries);
  connect(page, &BoxImportFromFileScreen::finished, this,
          [this](const std::optional<QString> &json) {
            // Cancel gives nullopt and sends nothing; Done sends the rows without the confirmation
            // that commitChanges asks for.
            if (json) insertToDatabase(*json);
          });
  TrackingPage::openFullPage(this, page);
}

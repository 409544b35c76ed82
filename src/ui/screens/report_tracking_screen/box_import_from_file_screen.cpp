/*
 * Shows imported entries as box rows for review before they are registered. A stacked widget shows
 * the waiting page first and switches to the table once loadData has filled m_rows. Loading starts
 * once, a short delay after the first show. Both buttons end in close, which emits finished at
 * most once, hides the screen and schedules its deletion; the JSON it carries is what BoxTracking
 * submits.
 */
#include "ui/screens/report_tracking_screen/box_import_from_file_screen.h"

#include "core/global_vars.h"
#include "ui/icons.h"
#include "ui/screens/report_tracking_screen/box_table.h"
#include "ui/screens/report_tracking_screen/box_tracking_model.h"
#include "ui/screens/report_tracking_screen/tracking_page_parts.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QJsonDocument>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

// The page shown at stack index 0 until rows are loaded.
QWidget *importWaitingText(QWidget *parent);

namespace {
constexpr int kLoadDelayMs = 350;
// The bottom margin of the table page leaves room for the floating button row laid over it.
constexpr int kRoomForButtons = 100;
}  // namespace

BoxImportFromFileScreen::BoxImportFromFileScreen(const GlobalVars &globalVars,
                                                 QList<ImportedEntry> entries, QWidget *parent)
    : QWidget(parent),
      globalVarsInstance(globalVars),
      m_entries(std::move(entries)),
      m_stack(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("boxImportFromFileScreen"));
  setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 8, 16, 0);
  layout->addWidget(TrackingPage::importTitle(this));
  layout->addWidget(m_stack, 1);

  m_stack->addWidget(importWaitingText(m_stack));
  auto *tablePage = new QWidget(m_stack);
  auto *tableLayout = new QVBoxLayout(tablePage);
  tableLayout->setContentsMargins(0, 8, 0, kRoomForButtons);
  // The table is built over the still-empty m_rows and holds it by reference; false leaves the
  // number column without history buttons.
  const BoxTable table = makeBoxTable(m_rows, globalVars.loggedUserName,
                                      globalVars.loggedUserOffice, false, this);
  m_table = table.view;
  m_table->setObjectName(QStringLiteral("boxImportTable"));
  m_model = table.model;
  tableLayout->addWidget(m_table);
  tableLayout->addStretch(1);
  m_stack->addWidget(tablePage);

  QWidget *buttons = TrackingPage::floatingButtons(this);
  QToolButton *cancelButton = roundButton(MaterialIcon::close, QStringLiteral("Ακύρωση"), Theme::error);
  cancelButton->setObjectName(QStringLiteral("cancelImportButton"));
  QToolButton *doneButton = roundButton(MaterialIcon::check, QStringLiteral("Ολοκλήρωση"), Theme::primary);
  doneButton->setObjectName(QStringLiteral("completeImportButton"));
  buttons->layout()->addWidget(cancelButton);
  buttons->layout()->addWidget(doneButton);
  connect(cancelButton, &QToolButton::clicked, this, &BoxImportFromFileScreen::cancel);
  connect(doneButton, &QToolButton::clicked, this,
          &BoxImportFromFileScreen::submitImportedProtocolNumbers);
}

void BoxImportFromFileScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Guards against a second load when the screen is hidden and shown again.
  if (m_loadStarted) return;
  m_loadStarted = true;
  // The delay lets the waiting page be painted before the load runs. The timer is bound to this,
  // so it does not fire after the screen is deleted.
  QTimer::singleShot(kLoadDelayMs, this, &BoxImportFromFileScreen::loadData);
}

void BoxImportFromFileScreen::loadData() {
  m_rows.replace(ImportRows::loadBox(m_entries, globalVarsInstance.loggedUserName,
                                     globalVarsInstance.loggedUserOffice));
  m_model->reload();
  // With no rows the stack stays on the waiting page.
  if (m_rows.size() > 0) m_stack->setCurrentIndex(1);
}

void BoxImportFromFileScreen::submitImportedProtocolNumbers() {
  // Serialises every row as compact JSON text, which the receiver parses back into an array.
  close(QString::fromUtf8(QJsonDocument(m_rows.toJson()).toJson(QJsonDocument::Compact)));
}

void BoxImportFromFileScreen::cancel() { close(std::nullopt); }

void BoxImportFromFileScreen::close(const std::optional<QString> &json) {
  // A second press, such as Cancel after Done, emits no second finished.
  if (m_closed) return;
  m_closed = true;
  Q_EMIT finished(json);
  hide();
  // deleteLater rather than delete, because close runs inside the button's clicked handler.
  deleteLater();
}

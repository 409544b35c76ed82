/*
 * Shows imported protocol numbers as editable daily rows and hands them back as JSON. The
 * constructor builds two pages in a stack: page 0 is the waiting text and page 1 is the table. The
 * first show starts the date clock and schedules loadData once. loadData fills m_rows, which the
 * model reads through a reference, and switches to the table. Either button leads to close, which
 * emits finished once and then deletes the screen.
 */
#include "ui/screens/report_tracking_screen/daily_import_from_file_screen.h"

#include "core/clock.h"
#include "core/global_vars.h"
#include "ui/icons.h"
#include "ui/screens/report_tracking_screen/add_notes_data_cell.h"
#include "ui/screens/report_tracking_screen/daily_import_model.h"
#include "ui/screens/report_tracking_screen/protocol_number_data_cell.h"
#include "ui/screens/report_tracking_screen/tracking_page_parts.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {
// Delay between the first show and building the rows, so the waiting text is painted first.
constexpr int kLoadDelayMs = 350;
// Bottom margin of the table page that keeps the floating buttons clear of the table.
constexpr int kRoomForButtons = 100;

QString today() { return Clock::today().toString(QStringLiteral("dd/MM/yyyy")); }
}  // namespace

// Declared here because the definition sits at the end of the file, after its first use in the
// constructor.
QWidget *importWaitingText(QWidget *parent);

DailyImportFromFileScreen::DailyImportFromFileScreen(const GlobalVars &globalVars,
                                                     QList<ImportedEntry> entries, QWidget *parent)
    : QWidget(parent),
      globalVarsInstance(globalVars),
      m_entries(std::move(entries)),
      m_stack(new QStackedWidget(this)),
      m_clock(new QTimer(this)) {
  setObjectName(QStringLiteral("dailyImportFromFileScreen"));
  setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 8, 16, 0);
  layout->addWidget(TrackingPage::importTitle(this));
  layout->addWidget(m_stack, 1);

  // Page 0. loadData relies on this order when it switches to index 1.
  m_stack->addWidget(importWaitingText(m_stack));
  auto *tablePage = new QWidget(m_stack);
  auto *tableLayout = new QVBoxLayout(tablePage);
  tableLayout->setContentsMargins(0, 8, 0, kRoomForButtons);
  m_table = new TrackingTableView(tablePage);
  m_table->setObjectName(QStringLiteral("dailyImportTable"));
  // The model holds a reference to m_rows rather than a copy, so replacing m_rows needs a model
  // reload to show.
  m_model = new DailyImportModel(m_rows, globalVars.loggedUserName, globalVars.loggedUserOffice,
                                 m_table);
  m_table->setModel(m_model);
  m_table->setItemDelegateForColumn(DailyImportModel::Number, new ProtocolNumberDelegate(false, m_table));
  m_table->setItemDelegateForColumn(DailyImportModel::Notes, new AddNotesDelegate(m_table));
  m_table->setColumnWidths({230, 160, 230, 190});
  tableLayout->addWidget(m_table);
  tableLayout->addStretch(1);
  m_stack->addWidget(tablePage);

  // The date column shows today as it is now, refreshed every second.
  m_clock->setInterval(1000);
  // setCurrentDate ignores a date equal to the last one, so only the first tick and a tick after
  // midnight repaint the date column.
  connect(m_clock, &QTimer::timeout, this, [this] { m_model->setCurrentDate(today()); });

  QWidget *buttons = TrackingPage::floatingButtons(this);
  QToolButton *cancelButton = roundButton(MaterialIcon::close, QStringLiteral("Ακύρωση"), Theme::error);
  cancelButton->setObjectName(QStringLiteral("cancelImportButton"));
  QToolButton *doneButton = roundButton(MaterialIcon::check, QStringLiteral("Ολοκλήρωση"), Theme::primary);
  doneButton->setObjectName(QStringLiteral("completeImportButton"));
  buttons->layout()->addWidget(cancelButton);
  buttons->layout()->addWidget(doneButton);
  connect(cancelButton, &QToolButton::clicked, this, &DailyImportFromFileScreen::cancel);
  connect(doneButton, &QToolButton::clicked, this,
          &DailyImportFromFileScreen::submitImportedProtocolNumbers);
  // The notes of a number follow every keystroke, in every row of that number.
  connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { m_table->viewport()->update(); });
}

void DailyImportFromFileScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Restarts the clock each time the screen is shown again, if it was stopped.
  if (!m_clock->isActive()) m_clock->start();
  // The load is scheduled only on the first show; later shows keep the rows already built.
  if (m_loadStarted) return;
  m_loadStarted = true;
  QTimer::singleShot(kLoadDelayMs, this, &DailyImportFromFileScreen::loadData);
}

void DailyImportFromFileScreen::loadData() {
  // Rows are built with the signed-in user's name and office and the date at load time, not at
  // construction time.
  m_rows.replace(ImportRows::loadDaily(m_entries, globalVarsInstance.loggedUserName,
                                       globalVarsInstance.loggedUserOffice, today()));
  // A reset rather than row inserts, because the whole row set was replaced behind the model.
  m_model->reload();
  // With no rows the waiting text stays.
  if (m_rows.size() > 0) m_stack->setCurrentIndex(1);
}

void DailyImportFromFileScreen::handleNotesSubmission(const QString &protocolNumber) {
  m_rows.handleNotesSubmission(protocolNumber);
  m_table->viewport()->update();
}

void DailyImportFromFileScreen::submitImportedProtocolNumbers() {
  // Serializes every row as one compact JSON array, which the receiver parses back with
  // QJsonDocument.
  close(QString::fromUtf8(QJsonDocument(m_rows.toJson()).toJson(QJsonDocument::Compact)));
}

void DailyImportFromFileScreen::cancel() { close(std::nullopt); }

void DailyImportFromFileScreen::close(const std::optional<QString> &json) {
  // Guards against a second close, for example Done then Cancel before deletion, so finished is
  // emitted only once.
  if (m_closed) return;
  m_closed = true;
  Q_EMIT finished(json);
  hide();
  // Deferred deletion lets the clicked-button handler that called close return before the object
  // goes away.
  deleteLater();
}

// The waiting text of both import pages: "Παρακαλώ περιμένετε..." (size 18)
// in the middle.
QWidget *importWaitingText(QWidget *parent) {
  auto *text = new QLabel(QStringLiteral("Παρακαλώ περιμένετε..."), parent);
  text->setObjectName(QStringLiteral("importWaitingText"));
  text->setFont(Theme::font(18));
  text->setAlignment(Qt::AlignCenter);
  return text;
}

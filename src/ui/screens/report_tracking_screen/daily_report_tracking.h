#pragma once

#include "core/spreadsheet/imported_entry.h"

#include <QJsonArray>
#include <QWidget>

struct AppContext;
struct GlobalVars;
class DailyTrackingModel;
class QStackedWidget;
class QToolButton;
class TextController;
class TrackingTableView;

// The daily register of protocol numbers: the entry row for a new number,
// the list as the server returns it (loaded when the fetch button is
// pressed), the history of a number, the import from a file and, for
// administrators, the export of every number to an xlsx file.
class DailyReportTracking : public QWidget {
  Q_OBJECT

 public:
  enum class LoadState { Idle, Loading, Failed, Done };

  explicit DailyReportTracking(AppContext &context, QWidget *parent = nullptr);

  bool fetchEnabled() const { return m_fetchEnabled; }
  LoadState loadState() const { return m_loadState; }
  DailyTrackingModel *model() const { return m_model; }
  TrackingTableView *table() const { return m_table; }
  TextController *newNumberText() const { return m_newNumber; }
  TextController *newNotesText() const { return m_newNotes; }

  void pressFetch();
  void handleAddNewRow(const QString &number, const QString &notes);
  void submitNewRow(const QString &number, const QString &notes);
  void handleShowHistory(const QString &protocolNumber);
  void fetchDailyTrackingAll();
  void showSuccessDownloadDialog(const QString &fileName);
  void startImport();
  void insertProtocolNumberToDatabaseFromImport(const QList<ImportedEntry> &entries);

 Q_SIGNALS:
  void loadFinished();  // the load ended, done or failed

 private:
  void fetchDailyTracking();
  void showState(LoadState state);
  void placeEntryRow();

  AppContext &m_context;
  GlobalVars &globalVarsInstance;
  bool m_fetchEnabled = false;
  LoadState m_loadState = LoadState::Idle;
  quint64 m_loadRun = 0;
  TextController *m_newNumber;
  TextController *m_newNotes;
  DailyTrackingModel *m_model;
  TrackingTableView *m_table;
  QStackedWidget *m_stack;
  QWidget *m_buttons;
  QToolButton *m_fetchButton;
};

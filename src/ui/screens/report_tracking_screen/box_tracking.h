#pragma once

#include "core/report_tracking/box_rows.h"
#include "core/spreadsheet/imported_entry.h"

#include <QWidget>

struct AppContext;
struct GlobalVars;
class BoxTrackingModel;
class QToolButton;
class TrackingTableView;

// The boxes of files that offices send to one another: load them, narrow
// them to the boxes not yet sent, set destination, date and notes for one
// row or every selected row, save the edited rows that have a date, see a
// number's history, and register boxes from a file.
class BoxTracking : public QWidget {
  Q_OBJECT

 public:
  explicit BoxTracking(AppContext &context, QWidget *parent = nullptr);

  bool fetchEnabled() const { return m_fetchEnabled; }
  bool hasUnsavedChanges() const { return m_rows.hasUnsavedChanges(); }
  BoxRows &rows() { return m_rows; }
  BoxTrackingModel *model() const { return m_model; }
  TrackingTableView *table() const { return m_table; }
  const QStringList &allOffices() const { return m_allOffices; }

  void pressFetch();
  void fetchBoxTracking();
  void handleDateFilter();
  void commitChanges();
  void insertToDatabase(const QString &json);
  void handleShowHistory(const QString &protocolNumber);
  void startImport();
  void getProtocolNumbersFromImportedFile(const QList<ImportedEntry> &entries);

 Q_SIGNALS:
  void rowsReplaced();  // a load or the pending filter gave new rows (or a load failed)

 private:
  void updateSaveButton();

  AppContext &m_context;
  GlobalVars &globalVarsInstance;
  QStringList m_allOffices;
  bool m_fetchEnabled = false;
  BoxRows m_rows;
  BoxTrackingModel *m_model;
  TrackingTableView *m_table;
  QToolButton *m_fetchButton;
  QToolButton *m_saveButton;
};

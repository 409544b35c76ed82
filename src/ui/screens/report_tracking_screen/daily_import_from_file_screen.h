#pragma once

#include "core/report_tracking/import_rows.h"

#include <QWidget>

#include <optional>

struct GlobalVars;
class DailyImportModel;
class QStackedWidget;
class QTimer;
class TrackingTableView;

// The review of imported numbers as daily rows before they are registered.
// It shows "Παρακαλώ περιμένετε..." until its rows are made, 350 ms after it
// is shown; each row carries the signed-in user's name and office and the
// date of loading, and its notes can be edited (rows with the same number
// share one notes field). "Ακύρωση" closes it with nothing, "Ολοκλήρωση"
// with the JSON text of every row; it deletes itself once closed.
class DailyImportFromFileScreen : public QWidget {
  Q_OBJECT

 public:
  DailyImportFromFileScreen(const GlobalVars &globalVars, QList<ImportedEntry> entries,
                            QWidget *parent = nullptr);

  const DailyImportRows &rows() const { return m_rows; }
  DailyImportModel *model() const { return m_model; }

  void loadData();
  void handleNotesSubmission(const QString &protocolNumber);
  void submitImportedProtocolNumbers();
  void cancel();

 Q_SIGNALS:
  // Nothing for "Ακύρωση", else the JSON array of the rows.
  void finished(const std::optional<QString> &json);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void close(const std::optional<QString> &json);

  const GlobalVars &globalVarsInstance;
  QList<ImportedEntry> m_entries;
  DailyImportRows m_rows;
  DailyImportModel *m_model;
  TrackingTableView *m_table;
  QStackedWidget *m_stack;
  QTimer *m_clock;
  bool m_loadStarted = false;
  bool m_closed = false;
};

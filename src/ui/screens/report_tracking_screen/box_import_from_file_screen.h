#pragma once

#include "core/report_tracking/box_rows.h"
#include "core/report_tracking/import_rows.h"

#include <QWidget>

#include <optional>

struct GlobalVars;
class BoxTrackingModel;
class QStackedWidget;
class TrackingTableView;

// The review of imported numbers as box rows before they are registered:
// every row starts with the destination "Αθήνα" and no date; destination,
// date and notes are set for the row used and every selected row, without
// edited marks. "Ακύρωση" closes it with nothing, "Ολοκλήρωση" with the JSON
// text of every row (rows without a date too); it deletes itself once closed.
class BoxImportFromFileScreen : public QWidget {
  Q_OBJECT

 public:
  BoxImportFromFileScreen(const GlobalVars &globalVars, QList<ImportedEntry> entries,
                          QWidget *parent = nullptr);

  BoxRows &rows() { return m_rows; }
  BoxTrackingModel *model() const { return m_model; }
  TrackingTableView *table() const { return m_table; }

  void loadData();
  void submitImportedProtocolNumbers();
  void cancel();

 Q_SIGNALS:
  void finished(const std::optional<QString> &json);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void close(const std::optional<QString> &json);

  const GlobalVars &globalVarsInstance;
  QList<ImportedEntry> m_entries;
  BoxRows m_rows{BoxRows::Marks::None};
  BoxTrackingModel *m_model;
  TrackingTableView *m_table;
  QStackedWidget *m_stack;
  bool m_loadStarted = false;
  bool m_closed = false;
};

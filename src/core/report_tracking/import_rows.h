#pragma once

#include "core/report_tracking/box_rows.h"
#include "core/spreadsheet/imported_entry.h"
#include "core/report_tracking/tracking_row.h"

#include <QJsonArray>

using ImportedEntries = QList<ImportedEntry>;

// The rows an import page builds from the entries of a file, as they will be
// registered: the signed-in user's name and office on every row.
namespace ImportRows {

// Daily rows: "date" is `today` ("dd/MM/yyyy"), "notes" the entry's notes.
// The states hold each number's notes; a later entry with the same number
// replaces the earlier state.
struct Daily {
  QList<TrackingRow> rows;
  RowEditStates tmpSelectedRows;
};
Daily loadDaily(const ImportedEntries &entries, const QString &userName, const QString &office,
                const QString &today);

// Box rows: "delivery_from" the office, "delivery_to" "Αθήνα", "date" null.
BoxRows::Loaded loadBox(const ImportedEntries &entries, const QString &userName,
                        const QString &office);

}  // namespace ImportRows

// The rows of the daily import page and the one edit it allows: every row
// with a number takes the text of that number's notes field.
class DailyImportRows {
 public:
  void replace(ImportRows::Daily loaded) { m_loaded = std::move(loaded); }

  qsizetype size() const { return m_loaded.rows.size(); }
  const TrackingRow &row(qsizetype index) const { return m_loaded.rows.at(index); }
  QString protocolNumber(qsizetype index) const;
  QString notesText(qsizetype index) const;
  const RowEditStates &tmpSelectedRows() const { return m_loaded.tmpSelectedRows; }

  void setNotesText(const QString &protocolNumber, const QString &text);
  // Returns the indices of the rows that took the text.
  QList<qsizetype> handleNotesSubmission(const QString &protocolNumber);
  QJsonArray toJson() const;

 private:
  ImportRows::Daily m_loaded;
};

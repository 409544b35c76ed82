#pragma once

#include "core/report_tracking/tracking_row.h"

#include <QJsonArray>
#include <QList>

// The rows of a box table with their edit states, and the edits a user makes
// on them. An edit concerns the row whose control was used and every
// selected row; rows with the same protocol number share one state, so they
// are always concerned together. Each edit returns the indices of the rows
// it changed, in list order, so a view redraws just those.
class BoxRows {
 public:
  // Whether edits mark rows as edited and the table as holding unsaved
  // changes: the box page does, the import page does not.
  enum class Marks { Edits, None };

  struct Loaded {
    QList<TrackingRow> boxTrackingData;
    RowEditStates tmpSelectedRows;
  };

  explicit BoxRows(Marks marks = Marks::Edits) : m_marks(marks) {}

  // The rows of a reply's "data" list (entries that are not objects become
  // empty rows) and a fresh state per protocol number: the notes text is the
  // row's "notes", nothing selected, nothing edited. A later row with the
  // same number replaces the earlier state.
  static Loaded loadData(const QJsonArray &rows);
  // Makes `loaded` the rows and the states, together.
  void replace(Loaded loaded);
  // A failed load: the rows go, their states stay.
  void clearRows() { m_rows.clear(); }

  qsizetype size() const { return m_rows.size(); }
  const QList<TrackingRow> &rows() const { return m_rows; }
  const TrackingRow &row(qsizetype index) const { return m_rows.at(index); }
  QString protocolNumber(qsizetype index) const;
  // The state of the row at `index`; an unselected, unedited one with the
  // row's notes when its number has none.
  RowEditState state(qsizetype index) const;
  const RowEditStates &tmpSelectedRows() const { return m_states; }

  bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
  void setHasUnsavedChanges(bool on) { m_hasUnsavedChanges = on; }

  // Selection: sets isSelected of that number's state.
  QList<qsizetype> handleSelectionChange(const QString &protocolNumber, bool selected);
  // The heading's check box: every row, one by one.
  QList<qsizetype> selectAll(bool selected);
  bool allSelected() const;  // false for an empty table
  bool anySelected() const;

  // The three bulk edits.
  QList<qsizetype> changeDeliveryTo(const QString &office, const QString &protocolNumber);
  QList<qsizetype> handleDateSelection(const QString &date, const QString &protocolNumber);
  // Each concerned row takes the text of its own notes field; the typed text
  // is not copied to the other selected rows (they are only marked edited).
  QList<qsizetype> handleNotesSubmission(const QString &protocolNumber);
  // The notes field of a number changed (before handleNotesSubmission).
  void setNotesText(const QString &protocolNumber, const QString &text);

  // The rows a save sends: edited and with a date, in list order, whole.
  QJsonArray getDataForUpload() const;
  // Every row, in order, whole.
  QJsonArray toJson() const;

 private:
  template <typename Change>
  QList<qsizetype> editConcerned(const QString &protocolNumber, Change change);
  RowEditState &stateFor(const QString &protocolNumber, const TrackingRow &row);

  Marks m_marks;
  QList<TrackingRow> m_rows;
  RowEditStates m_states;
  bool m_hasUnsavedChanges = false;
};

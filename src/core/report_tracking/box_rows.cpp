/*
 * Holds a box table's rows and a map of edit states keyed by protocol number, and applies
 * selections and bulk edits to them. Every edit walks the rows in order, gets or creates each
 * state through stateFor, and reports the changed indices. editConcerned is the common path of the
 * three bulk edits. Reads go through state(), which never inserts, so const queries see a default
 * state for numbers that have none.
 */
#include "core/report_tracking/box_rows.h"

BoxRows::Loaded BoxRows::loadData(const QJsonArray &rows) {
  Loaded loaded;
  loaded.boxTrackingData.reserve(rows.size());
  for (const QJsonValue &value : rows) {
    TrackingRow row = value.toObject();
    RowEditState state;
    state.notesTextController = rowText(row, TrackingKey::notes);
    // insert on an existing key overwrites, so of two rows with the same number, the later row's
    // notes become the shared text.
    loaded.tmpSelectedRows.insert(rowText(row, TrackingKey::protocolNumber), state);
    loaded.boxTrackingData.append(std::move(row));
  }
  return loaded;
}

void BoxRows::replace(Loaded loaded) {
  m_rows = std::move(loaded.boxTrackingData);
  m_states = std::move(loaded.tmpSelectedRows);
}

QString BoxRows::protocolNumber(qsizetype index) const {
  return rowText(m_rows.at(index), TrackingKey::protocolNumber);
}

RowEditState BoxRows::state(qsizetype index) const {
  const TrackingRow &row = m_rows.at(index);
  const auto found = m_states.constFind(rowText(row, TrackingKey::protocolNumber));
  if (found != m_states.cend()) return *found;
  RowEditState fresh;
  fresh.notesTextController = rowText(row, TrackingKey::notes);
  return fresh;
}

RowEditState &BoxRows::stateFor(const QString &protocolNumber, const TrackingRow &row) {
  auto found = m_states.find(protocolNumber);
  if (found == m_states.end()) {
    // A failed load keeps the old states; a row that finds none gets the
    // one a load would have made for it.
    RowEditState fresh;
    fresh.notesTextController = rowText(row, TrackingKey::notes);
    found = m_states.insert(protocolNumber, fresh);
  }
  return *found;
}

QList<qsizetype> BoxRows::handleSelectionChange(const QString &protocolNumber, bool selected) {
  QList<qsizetype> changed;
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    // Every row carrying the number is set and listed; for example, rows 0 and 3 when the number
    // appears twice.
    if (this->protocolNumber(i) != protocolNumber) continue;
    stateFor(protocolNumber, m_rows.at(i)).isSelected = selected;
    changed.append(i);
  }
  return changed;
}

QList<qsizetype> BoxRows::selectAll(bool selected) {
  QList<qsizetype> changed;
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    stateFor(protocolNumber(i), m_rows.at(i)).isSelected = selected;
    changed.append(i);
  }
  return changed;
}

bool BoxRows::allSelected() const {
  // Without this check, an empty table would count as all selected.
  if (m_rows.isEmpty()) return false;
  for (qsizetype i = 0; i < m_rows.size(); ++i)
    if (!state(i).isSelected) return false;
  return true;
}

bool BoxRows::anySelected() const {
  for (qsizetype i = 0; i < m_rows.size(); ++i)
    if (state(i).isSelected) return true;
  return false;
}

template <typename Change>
QList<qsizetype> BoxRows::editConcerned(const QString &protocolNumber, Change change) {
  QList<qsizetype> changed;
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    const QString number = this->protocolNumber(i);
    RowEditState &state = stateFor(number, m_rows.at(i));
    // A row is changed when its control was used or its state is selected; the state is still
    // created for skipped rows.
    if (number != protocolNumber && !state.isSelected) continue;
    change(m_rows[i], state);
    // Under Marks::None the rows change, but neither the state nor the table flag records it.
    if (m_marks == Marks::Edits) state.hasBeenEdited = true;
    changed.append(i);
  }
  // An edit that changed nothing, such as an unknown number with nothing selected, leaves the
  // unsaved flag as it was.
  if (m_marks == Marks::Edits && !changed.isEmpty()) m_hasUnsavedChanges = true;
  return changed;
}

QList<qsizetype> BoxRows::changeDeliveryTo(const QString &office, const QString &protocolNumber) {
  return editConcerned(protocolNumber, [&office](TrackingRow &row, RowEditState &) {
    row.insert(TrackingKey::deliveryTo, office);
  });
}

QList<qsizetype> BoxRows::handleDateSelection(const QString &date, const QString &protocolNumber) {
  return editConcerned(protocolNumber, [&date](TrackingRow &row, RowEditState &) {
    row.insert(TrackingKey::date, date);
  });
}

QList<qsizetype> BoxRows::handleNotesSubmission(const QString &protocolNumber) {
  return editConcerned(protocolNumber, [](TrackingRow &row, RowEditState &state) {
    row.insert(TrackingKey::notes, state.notesTextController);
  });
}

void BoxRows::setNotesText(const QString &protocolNumber, const QString &text) {
  // operator[] creates a default state for a number that has none, so the typed text is kept.
  m_states[protocolNumber].notesTextController = text;
}

QJsonArray BoxRows::getDataForUpload() const {
  QJsonArray upload;
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    // Edited rows whose date is null or missing are held back, for example after a notes edit on a
    // row with no date yet.
    if (state(i).hasBeenEdited && rowHas(m_rows.at(i), TrackingKey::date))
      upload.append(m_rows.at(i));
  }
  return upload;
}

QJsonArray BoxRows::toJson() const {
  QJsonArray all;
  for (const TrackingRow &row : m_rows) all.append(row);
  return all;
}

/*
 * Turns imported spreadsheet entries into daily or box rows stamped with the user's name and
 * office, and pairs each protocol number with a notes state. DailyImportRows keeps one daily load.
 * Text typed through setNotesText stays in the state until handleNotesSubmission copies it into
 * every row with that number.
 */
#include "core/report_tracking/import_rows.h"

namespace ImportRows {

Daily loadDaily(const ImportedEntries &entries, const QString &userName, const QString &office,
                const QString &today) {
  Daily loaded;
  loaded.rows.reserve(entries.size());
  for (const ImportedEntry &entry : entries) {
    TrackingRow row;
    row.insert(TrackingKey::protocolNumber, entry.protocolNumber);
    row.insert(TrackingKey::username, userName);
    row.insert(TrackingKey::office, office);
    row.insert(TrackingKey::date, today);
    row.insert(TrackingKey::notes, entry.notes);
    loaded.rows.append(row);
    RowEditState state;
    state.notesTextController = entry.notes;
    // A repeated number overwrites the earlier state, so the last entry's notes fill that number's
    // field.
    loaded.tmpSelectedRows.insert(entry.protocolNumber, state);
  }
  return loaded;
}

BoxRows::Loaded loadBox(const ImportedEntries &entries, const QString &userName,
                        const QString &office) {
  BoxRows::Loaded loaded;
  loaded.boxTrackingData.reserve(entries.size());
  for (const ImportedEntry &entry : entries) {
    TrackingRow row;
    row.insert(TrackingKey::protocolNumber, entry.protocolNumber);
    row.insert(TrackingKey::username, userName);
    row.insert(TrackingKey::deliveryFrom, office);
    row.insert(TrackingKey::deliveryTo, QStringLiteral("Αθήνα"));
    // An explicit null, which rowHas treats as unset, so these rows stay out of a box upload until
    // a date is chosen.
    row.insert(TrackingKey::date, QJsonValue::Null);
    row.insert(TrackingKey::notes, entry.notes);
    loaded.boxTrackingData.append(row);
    RowEditState state;
    state.notesTextController = entry.notes;
    loaded.tmpSelectedRows.insert(entry.protocolNumber, state);
  }
  return loaded;
}

}  // namespace ImportRows

QString DailyImportRows::protocolNumber(qsizetype index) const {
  return rowText(m_loaded.rows.at(index), TrackingKey::protocolNumber);
}

QString DailyImportRows::notesText(qsizetype index) const {
  // value() gives a default state for a number that has none, so the text is empty then.
  return m_loaded.tmpSelectedRows.value(protocolNumber(index)).notesTextController;
}

void DailyImportRows::setNotesText(const QString &protocolNumber, const QString &text) {
  m_loaded.tmpSelectedRows[protocolNumber].notesTextController = text;
}

QList<qsizetype> DailyImportRows::handleNotesSubmission(const QString &protocolNumber) {
  QList<qsizetype> changed;
  // Read once before the loop so every matching row takes the same text; a number without a state
  // gives empty notes.
  const QString text = m_loaded.tmpSelectedRows.value(protocolNumber).notesTextController;
  for (qsizetype i = 0; i < m_loaded.rows.size(); ++i) {
    if (this->protocolNumber(i) != protocolNumber) continue;
    m_loaded.rows[i].insert(TrackingKey::notes, text);
    changed.append(i);
  }
  return changed;
}

QJsonArray DailyImportRows::toJson() const {
  QJsonArray all;
  for (const TrackingRow &row : m_loaded.rows) all.append(row);
  return all;
}

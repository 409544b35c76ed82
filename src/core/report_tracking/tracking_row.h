#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

// One row of a report-tracking table, exactly as the server sent it: every
// key it sent is kept, also those no screen shows, so rows go back whole.
// Daily rows: "protocol_number", "username", "office", "date", "notes".
// Box rows: "protocol_number", "username", "delivery_from", "delivery_to"
// (null or absent while unset), "date" (null while not sent), "notes".
using TrackingRow = QJsonObject;

namespace TrackingKey {
inline const QString protocolNumber = QStringLiteral("protocol_number");
inline const QString username = QStringLiteral("username");
inline const QString office = QStringLiteral("office");
inline const QString date = QStringLiteral("date");
inline const QString notes = QStringLiteral("notes");
inline const QString deliveryFrom = QStringLiteral("delivery_from");
inline const QString deliveryTo = QStringLiteral("delivery_to");
}  // namespace TrackingKey

// The value under `key` as the tables show it: a text as it is, a number by
// its text form (integers without a decimal point), true/false, and the
// empty text for null or a missing key. Lists and objects show as JSON.
QString rowText(const TrackingRow &row, const QString &key);
// True when `key` holds a value other than null (a missing key is absent).
bool rowHas(const TrackingRow &row, const QString &key);

// The local state of a row while it is on screen, kept per protocol number:
// rows with the same number share one state.
struct RowEditState {
  QString notesTextController;  // the text of the row's notes field
  bool isSelected = false;      // chosen for a bulk change
  bool hasBeenEdited = false;   // changed since loaded
};
using RowEditStates = QHash<QString, RowEditState>;

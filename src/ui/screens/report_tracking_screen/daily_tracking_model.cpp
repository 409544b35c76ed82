/*
 * Table model for the daily page. Row 0 is a fixed entry row, and rows 1 and onward map to m_rows
 * at index minus one. setRows replaces the loaded list with remove and insert notifications
 * instead of a reset, so widgets placed on row 0 survive each load. Cells are read from the JSON
 * objects on demand through rowText.
 */
#include "ui/screens/report_tracking_screen/daily_tracking_model.h"

#include "ui/screens/report_tracking_screen/notes_data_cell.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"

namespace {
const QString kTitles[] = {QStringLiteral("Αρ. Πρωτοκόλλου"), QStringLiteral("Χρήστης"),
                           QStringLiteral("Γραφείο Κτηματογράφησης"),
                           QStringLiteral("Ημ/νία Καταχώρησης"), QStringLiteral("Παρατηρήσεις")};
}

DailyTrackingModel::DailyTrackingModel(QString userName, QString office, QObject *parent)
    : QAbstractTableModel(parent), m_userName(std::move(userName)), m_office(std::move(office)) {}

// With 3 old rows and 5 new ones, rows 1–3 are removed and rows 1–5 are inserted. An empty reply
// only removes rows.
void DailyTrackingModel::setRows(const QJsonArray &rows) {
  // Rows are removed and inserted below the entry row, never reset, so the
  // entry row's editors (and what is typed in them) stay.
  if (!m_rows.isEmpty()) {
    beginRemoveRows({}, 1, int(m_rows.size()));
    m_rows = QJsonArray();
    endRemoveRows();
  }
  if (!rows.isEmpty()) {
    beginInsertRows({}, 1, int(rows.size()));
    m_rows = rows;
    endInsertRows();
  }
}

int DailyTrackingModel::rowCount(const QModelIndex &parent) const {
  // Never below 1: even with nothing loaded, the entry row is present.
  return parent.isValid() ? 0 : int(1 + m_rows.size());
}

int DailyTrackingModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant DailyTrackingModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || !checkIndex(index)) return {};
  const bool entry = index.row() == 0;
  // Answered before any other role, for every column, so delegates can tell the entry row apart.
  if (role == TrackingRole::IsEntryRow) return entry;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  if (entry) {
    // The entry row shows only the user and office. Its number, date and notes cells are covered
    // by index widgets.
    if (role != Qt::DisplayRole) return {};
    if (index.column() == User) return m_userName;
    if (index.column() == Office) return m_office;
    return {};
  }
  // Subtracts one for the entry row. A non-object entry becomes an empty object, so every field
  // reads as empty.
  const TrackingRow row = m_rows.at(index.row() - 1).toObject();
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case Number: return rowText(row, TrackingKey::protocolNumber);
        case User: return rowText(row, TrackingKey::username);
        case Office: return rowText(row, TrackingKey::office);
        case Date: return rowText(row, TrackingKey::date);
        case Notes: return rowText(row, TrackingKey::notes);
      }
      return {};
    case TrackingRole::ProtocolNumber:
      return rowText(row, TrackingKey::protocolNumber);
    case TrackingRole::Notes:
      return rowText(row, TrackingKey::notes);
    case Qt::ToolTipRole:
      // The tooltip appears only on non-empty notes.
      if (index.column() == Notes && !rowText(row, TrackingKey::notes).isEmpty())
        return NotesDataCell::toolTipText;
      return {};
  }
  return {};
}

QVariant DailyTrackingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  if (role == Qt::DisplayRole) return kTitles[section];
  return {};
}

Qt::ItemFlags DailyTrackingModel::flags(const QModelIndex &index) const {
  if (!index.isValid() || !checkIndex(index)) return Qt::NoItemFlags;
  // The number opens a read-only box for selecting and copying it.
  if (index.row() > 0 && index.column() == Number) return Qt::ItemIsEnabled | Qt::ItemIsEditable;
  return Qt::ItemIsEnabled;
}

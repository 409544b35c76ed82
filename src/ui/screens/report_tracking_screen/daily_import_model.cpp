/*
 * Table model for the import screen. It reads DailyImportRows through a reference owned by the
 * screen and adds the user's name, office and a date string that it keeps itself. The notes column
 * is the only one that accepts edits. An edit is written for the row's protocol number, and the
 * span of rows that the rows object reports as changed is signalled so every affected row
 * repaints.
 */
#include "ui/screens/report_tracking_screen/daily_import_model.h"

#include "ui/screens/report_tracking_screen/tracking_table.h"

namespace {
const QString kTitles[] = {QStringLiteral("Αρ. Πρωτοκόλλου"), QStringLiteral("Χρήστης"),
                           QStringLiteral("Γραφείο Κτηματογράφησης"),
                           QStringLiteral("Ημ/νία Καταχώρησης"), QStringLiteral("Παρατηρήσεις")};
}

DailyImportModel::DailyImportModel(DailyImportRows &rows, QString userName, QString office,
                                   QObject *parent)
    : QAbstractTableModel(parent),
      m_rows(rows),
      m_userName(std::move(userName)),
      m_office(std::move(office)) {}

// An empty reset: the data already lives in the referenced rows, so views only need to requery
// counts and cells.
void DailyImportModel::reload() {
  beginResetModel();
  endResetModel();
}

void DailyImportModel::setCurrentDate(const QString &date) {
  if (date == m_currentDate) return;
  m_currentDate = date;
  // Only the date column is signalled, from the first row to the last. With no rows nothing is
  // emitted, because index(-1, Date) would be invalid.
  if (rowCount() > 0) Q_EMIT dataChanged(index(0, Date), index(rowCount() - 1, Date));
}

int DailyImportModel::rowCount(const QModelIndex &parent) const {
  // A flat table: a valid parent has no children.
  return parent.isValid() ? 0 : int(m_rows.size());
}

int DailyImportModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant DailyImportModel::data(const QModelIndex &index, int role) const {
  // checkIndex rejects indexes of other models or out of range, so the row accessors below get
  // only valid rows.
  if (!index.isValid() || !checkIndex(index)) return {};
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case Number: return m_rows.protocolNumber(index.row());
        case User: return m_userName;
        case Office: return m_office;
        case Date: return m_currentDate;
        case Notes: return m_rows.notesText(index.row());
      }
      return {};
    case Qt::EditRole:
      if (index.column() == Notes) return m_rows.notesText(index.row());
      return {};
    case Qt::TextAlignmentRole:
      // Notes stay at the default alignment and every other column is centred.
      if (index.column() != Notes) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
      return {};
    case TrackingRole::ProtocolNumber:
      return m_rows.protocolNumber(index.row());
    case TrackingRole::Notes:
      return rowText(m_rows.row(index.row()), TrackingKey::notes);
  }
  return {};
}

bool DailyImportModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!index.isValid() || !checkIndex(index) || role != Qt::EditRole ||
      index.column() != Notes)
    return false;
  const QString number = m_rows.protocolNumber(index.row());
  // An unchanged text returns false and emits nothing, so closing an editor without typing causes
  // no repaint.
  if (value.toString() == m_rows.notesText(index.row())) return false;
  m_rows.setNotesText(number, value.toString());
  // The returned list holds the rows to repaint. The signal spans from its first to its last entry
  // across all columns.
  const QList<qsizetype> changed = m_rows.handleNotesSubmission(number);
  if (!changed.isEmpty())
    Q_EMIT dataChanged(this->index(int(changed.first()), 0),
                       this->index(int(changed.last()), ColumnCount - 1));
  return true;
}

QVariant DailyImportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  if (role == Qt::DisplayRole) return kTitles[section];
  return {};
}

Qt::ItemFlags DailyImportModel::flags(const QModelIndex &index) const {
  if (!index.isValid() || !checkIndex(index)) return Qt::NoItemFlags;
  // Number is flagged editable too, so its delegate can open an editor; setData still accepts only
  // the notes column.
  if (index.column() == Number || index.column() == Notes) return Qt::ItemIsEnabled | Qt::ItemIsEditable;
  return Qt::ItemIsEnabled;
}

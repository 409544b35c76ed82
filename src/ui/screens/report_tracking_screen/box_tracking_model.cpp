/*
 * Presents the referenced BoxRows as a seven-column table. Reads come from each row's fields and
 * per-row state. Writes in setData are handed to BoxRows operations, which return the indices of
 * every row they touched; rowsChanged turns those indices into one dataChanged. reload is a full
 * model reset for rows replaced from outside, and it is followed by selectionChanged so the
 * header's check box follows.
 */
#include "ui/screens/report_tracking_screen/box_tracking_model.h"

#include "ui/screens/report_tracking_screen/office_delegate.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"

namespace {
// Indexed by Column; the Select title is empty because the header draws a check box there.
const QString kTitles[] = {QString(),
                           QStringLiteral("Αρ. Πρωτοκόλλου"),
                           QStringLiteral("Χρήστης"),
                           QStringLiteral("Αποστολή από"),
                           QStringLiteral("Αποστολή προς"),
                           QStringLiteral("Ημερομηνία"),
                           QStringLiteral("Παρατηρήσεις")};
}

BoxTrackingModel::BoxTrackingModel(BoxRows &rows, QString userName, QString office, QObject *parent)
    : QAbstractTableModel(parent),
      m_rows(rows),
      m_userName(std::move(userName)),
      m_office(std::move(office)) {}

void BoxTrackingModel::reload() {
  beginResetModel();
  endResetModel();
  // A reset alone does not tell the header, so the selection signal follows it.
  Q_EMIT selectionChanged();
}

Qt::CheckState BoxTrackingModel::selectAllState() const {
  // All rows selected gives Checked, some gives PartiallyChecked, none gives Unchecked.
  if (m_rows.allSelected()) return Qt::Checked;
  return m_rows.anySelected() ? Qt::PartiallyChecked : Qt::Unchecked;
}

void BoxTrackingModel::selectAll(bool select) {
  rowsChanged(m_rows.selectAll(select));
  Q_EMIT selectionChanged();
}

int BoxTrackingModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int BoxTrackingModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant BoxTrackingModel::data(const QModelIndex &index, int role) const {
  // checkIndex also rejects indices from before a reset that now point past the rows.
  if (!index.isValid() || !checkIndex(index)) return {};
  const TrackingRow &row = m_rows.row(index.row());
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case Number: return rowText(row, TrackingKey::protocolNumber);
        case User: return m_userName;
        case From: return m_office;
        case To: return rowText(row, TrackingKey::deliveryTo);
        case Date:
          // A row without a date shows the date delegate's placeholder, while EditRole gives the
          // raw, possibly empty, date.
          return rowHas(row, TrackingKey::date) ? rowText(row, TrackingKey::date)
                                                : DateCellDelegate::noDateText;
        // Notes show the text held in the row's state for editing, not the stored notes field,
        // which is reached through TrackingRole::Notes.
        case Notes: return m_rows.state(index.row()).notesTextController;
      }
      return {};
    case Qt::EditRole:
      switch (column) {
        case To: return rowText(row, TrackingKey::deliveryTo);
        case Date: return rowText(row, TrackingKey::date);
        case Notes: return m_rows.state(index.row()).notesTextController;
      }
      return {};
    case Qt::CheckStateRole:
      if (column == Select) return m_rows.state(index.row()).isSelected ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      if (column == User || column == From) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
      return {};
    case TrackingRole::ProtocolNumber:
      return rowText(row, TrackingKey::protocolNumber);
    case TrackingRole::Notes:
      return rowText(row, TrackingKey::notes);
    case TrackingRole::HasValue:
      if (column == Date) return rowHas(row, TrackingKey::date);
      if (column == To) return rowHas(row, TrackingKey::deliveryTo);
      return {};
  }
  return {};
}

bool BoxTrackingModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!index.isValid() || !checkIndex(index)) return false;
  // Rows are addressed by protocol number, because the BoxRows operations apply to that row and to
  // every selected row.
  const QString number = m_rows.protocolNumber(index.row());
  const int column = index.column();
  if (column == Select && role == Qt::CheckStateRole) {
    const bool select = value.toInt() == Qt::Checked;
    rowsChanged(m_rows.handleSelectionChange(number, select));
    Q_EMIT selectionChanged();
    return true;
  }
  if (role != Qt::EditRole) return false;
  const QString text = value.toString();
  QList<qsizetype> changed;
  if (column == To) {
    // A choice with no value only redraws.
    if (value.isNull() || text.isEmpty()) {
      // The redraw puts the cell back to the row's current destination; nothing changes and false
      // is returned.
      Q_EMIT dataChanged(index, index);
      return false;
    }
    changed = m_rows.changeDeliveryTo(text, number);
  } else if (column == Date) {
    if (value.isNull() || text.isEmpty()) return false;
    changed = m_rows.handleDateSelection(text, number);
  } else if (column == Notes) {
    // The editor commits on every keystroke, so the Enter commit after typing usually arrives with
    // unchanged text and is refused here.
    if (text == m_rows.state(index.row()).notesTextController) return false;
    m_rows.setNotesText(number, text);
    // The text is stored first; the submission then spreads it to the selected rows and reports
    // which rows changed.
    changed = m_rows.handleNotesSubmission(number);
  } else {
    return false;
  }
  // edited is emitted only for value edits, never for selection changes, so only these recheck the
  // save button.
  rowsChanged(changed);
  Q_EMIT edited();
  return true;
}

void BoxTrackingModel::rowsChanged(const QList<qsizetype> &rows) {
  // Example: changed rows {2, 5} give one dataChanged from row 2, column 0, to row 5, the Notes
  // column. An empty list emits nothing.
  if (rows.isEmpty()) return;
  // One signal for the span the rows cover: a view redraws what it shows of it.
  Q_EMIT dataChanged(index(int(rows.first()), 0), index(int(rows.last()), ColumnCount - 1));
}

QVariant BoxTrackingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // There are no vertical headers, and any section outside the columns gives no data.
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  if (role == Qt::DisplayRole) return kTitles[section];
  return {};
}

Qt::ItemFlags BoxTrackingModel::flags(const QModelIndex &index) const {
  if (!index.isValid() || !checkIndex(index)) return Qt::NoItemFlags;
  switch (index.column()) {
    // Date is not editable through a delegate editor; its value arrives by setData from the date
    // picker.
    case Select: return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    case Number:
    case To:
    case Notes: return Qt::ItemIsEnabled | Qt::ItemIsEditable;
    default: return Qt::ItemIsEnabled;
  }
}

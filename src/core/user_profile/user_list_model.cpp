/*
 * Turns the server's JSON user array into table rows and serves them to views. setUsers rebuilds
 * the whole row list inside a model reset, and data and headerData map the Column values to the
 * stored fields and to fixed Greek texts.
 */
#include "core/user_profile/user_list_model.h"

#include <QJsonObject>

UserListModel::UserListModel(QObject *parent) : QAbstractTableModel(parent) {}

// A missing or non-string field becomes an empty string, and a non-object entry becomes a row of
// empty fields; only an exact role of "deleted" drops an entry.
void UserListModel::setUsers(const QJsonArray &users) {
  beginResetModel();
  m_rows.clear();
  m_rows.reserve(users.size());
  for (const QJsonValue &entry : users) {
    const QJsonObject user = entry.toObject();
    const QString role = user.value(QStringLiteral("role")).toString();
    if (role == QStringLiteral("deleted")) continue;
    m_rows.append({user.value(QStringLiteral("username")).toString(),
                   user.value(QStringLiteral("name")).toString(),
                   user.value(QStringLiteral("surname")).toString(), role,
                   user.value(QStringLiteral("office")).toString()});
  }
  endResetModel();
}

QString UserListModel::roleText(const QString &serverRole) {
  if (serverRole == QStringLiteral("admin")) return QStringLiteral("Διαχειριστής");
  if (serverRole == QStringLiteral("user")) return QStringLiteral("Απλός χρήστης");
  return QStringLiteral("null");
}

int UserListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int UserListModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant UserListModel::data(const QModelIndex &index, int role) const {
  // Rejects indexes of other models, indexes out of range and child indexes before m_rows is
  // indexed.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const Row &row = m_rows[index.row()];
  // Answered for every column, not only Delete, so a view can read the login name from any cell of
  // the row.
  if (role == UsernameRole) return row.username;
  if (role == Qt::ToolTipRole && index.column() == Delete) {
    return QStringLiteral("Διαγραφή χρήστη");
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Username:
      return row.username;
    case Name:
      return row.name;
    case Surname:
      return row.surname;
    case Role:
      // Rows keep the raw server role; it is translated only for display.
      return roleText(row.role);
    case Office:
      return row.office;
    default:
      return {};
  }
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display text is given, and the Delete column's title is empty.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Username:
      return QStringLiteral("Όνομα χρήστη (login)");
    case Name:
      return QStringLiteral("Όνομα");
    case Surname:
      return QStringLiteral("Επώνυμο");
    case Role:
      return QStringLiteral("Ρόλος");
    case Office:
      return QStringLiteral("Γραφείο");
    case Delete:
      return QString();
    default:
      return {};
  }
}

#pragma once

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QList>
#include <QStringList>

// The user list of user administration: one row per user of the server's
// list, in its order, without the deleted ones. Columns: login name, first
// name, last name, role (as the office staff call it), office, and the
// delete action, whose cell holds no text but carries the row's login name
// under UsernameRole and the tooltip "Διαγραφή χρήστη".
class UserListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Username, Name, Surname, Role, Office, Delete, ColumnCount };
  static constexpr int UsernameRole = Qt::UserRole + 1;

  explicit UserListModel(QObject *parent = nullptr);

  // Replaces the rows with the users of `users` (the reply's "data"); a row
  // whose "role" is "deleted" is left out, any other entry is shown.
  void setUsers(const QJsonArray &users);

  // "Διαχειριστής" for "admin", "Απλός χρήστης" for "user", "null" for
  // anything else.
  static QString roleText(const QString &serverRole);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    QString username, name, surname, role, office;
  };
  QList<Row> m_rows;
};

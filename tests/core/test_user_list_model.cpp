/*
 * Checks how UserListModel turns a list of user JSON objects into table rows. Role texts become
 * Greek labels, users whose role is "deleted" are left out, and a trailing delete column carries
 * each row's username. Each test builds a model, feeds it through setUsers, and reads back cells,
 * headings or custom roles.
 */
#include "core/user_profile/user_list_model.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Builds one user object in the shape the model reads. Name and surname are derived from the
// username so each row's cells can be predicted; for example, "a" gives "Όνομα a" and "Επώνυμο a".
QJsonObject user(const QString &username, const QJsonValue &role,
                 const QString &office = u"Πάτρα"_s) {
  return {{u"username"_s, username},
          {u"name"_s, u"Όνομα "_s + username},
          {u"surname"_s, u"Επώνυμο "_s + username},
          {u"role"_s, role},
          {u"office"_s, office}};
}

// Collects the display text of every column in row r so a whole row can be compared at once. A
// column with no text gives an empty string, as the delete column does.
QStringList row(const UserListModel &model, int r) {
  QStringList cells;
  for (int c = 0; c < model.columnCount(); ++c) cells << model.index(r, c).data().toString();
  return cells;
}
}  // namespace

class TestUserListModel : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Only the exact texts "admin" and "user" get a label. Every other value shows the literal text
  // "null", including a different case, an empty string, a null or a number.
  void roleTexts_data() {
    QTest::addColumn<QJsonValue>("role");
    QTest::addColumn<QString>("shown");
    QTest::newRow("admin") << QJsonValue(u"admin"_s) << u"Διαχειριστής"_s;
    QTest::newRow("user") << QJsonValue(u"user"_s) << u"Απλός χρήστης"_s;
    QTest::newRow("other text") << QJsonValue(u"supervisor"_s) << u"null"_s;
    QTest::newRow("Admin") << QJsonValue(u"Admin"_s) << u"null"_s;
    QTest::newRow("empty") << QJsonValue(u""_s) << u"null"_s;
    QTest::newRow("missing") << QJsonValue() << u"null"_s;
    QTest::newRow("number") << QJsonValue(1) << u"null"_s;
  }
  void roleTexts() {
    QFETCH(QJsonValue, role);
    QFETCH(QString, shown);
    UserListModel model;
    QJsonObject entry = user(u"a"_s, role);
    if (role.isUndefined()) entry.remove(u"role"_s);
    model.setUsers({entry});
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, UserListModel::Role).data().toString(), shown);
  }

  // Four users, one deleted: three rows, in the list's order.
  void fourUsers() {
    UserListModel model;
    // The tester watches the model's structure and signals while setUsers runs, and fails the test
    // on any inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setUsers({user(u"root"_s, u"admin"_s, u"Αγρίνιο"_s), user(u"maria"_s, u"user"_s),
                    user(u"gone"_s, u"deleted"_s), user(u"odd"_s, u"auditor"_s)});
    QCOMPARE(model.columnCount(), 6);
    // The "deleted" user gets no row, so four entries give three rows and the user after it moves
    // up to row 2.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(row(model, 0), (QStringList{u"root"_s, u"Όνομα root"_s, u"Επώνυμο root"_s,
                                         u"Διαχειριστής"_s, u"Αγρίνιο"_s, QString()}));
    QCOMPARE(row(model, 1), (QStringList{u"maria"_s, u"Όνομα maria"_s, u"Επώνυμο maria"_s,
                                         u"Απλός χρήστης"_s, u"Πάτρα"_s, QString()}));
    // An unknown role still gets a row, with "null" in the role column.
    QCOMPARE(row(model, 2), (QStringList{u"odd"_s, u"Όνομα odd"_s, u"Επώνυμο odd"_s, u"null"_s,
                                         u"Πάτρα"_s, QString()}));
    // The delete cell names its row's user, whatever column is asked.
    for (int r = 0; r < 3; ++r) {
      QCOMPARE(model.index(r, UserListModel::Delete).data(UserListModel::UsernameRole).toString(),
               row(model, r).first());
      QCOMPARE(model.index(r, UserListModel::Delete).data(Qt::ToolTipRole).toString(),
               u"Διαγραφή χρήστη"_s);
    }
    // A second list replaces the first.
    model.setUsers({user(u"gone"_s, u"deleted"_s)});
    // The new list holds only a deleted user, so no row survives. The earlier three rows are
    // dropped, not kept alongside.
    QCOMPARE(model.rowCount(), 0);
  }

  void headings() {
    UserListModel model;
    QStringList headings;
    for (int c = 0; c < model.columnCount(); ++c) {
      headings << model.headerData(c, Qt::Horizontal).toString();
    }
    // Six headings, one per column; the delete column's heading is empty.
    QCOMPARE(headings, (QStringList{u"Όνομα χρήστη (login)"_s, u"Όνομα"_s, u"Επώνυμο"_s, u"Ρόλος"_s,
                                    u"Γραφείο"_s, QString()}));
    // An empty list still has its headings and no rows.
    model.setUsers({});
    QCOMPARE(model.rowCount(), 0);
    // The headings do not depend on the rows, so they stay the same with no data.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), headings.first());
  }
};

QTEST_GUILESS_MAIN(TestUserListModel)
#include "test_user_list_model.moc"

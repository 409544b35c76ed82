/*
 * Tests the all-users page. Each case scripts a ScriptedHttpServer with a users list, builds a
 * UserProfileFixture against it and opens the page's tab. It then checks which stacked page is
 * shown, the table's rows and headings, and the dialogs around deleting a user. The server's
 * recorded requests show what the page sent and whether it fetched the list again. The last case
 * uses the real server instead and signs in through ReportTrackingClient to get a token.
 */
#include "core/services/report_tracking_client.h"
#include "core/user_profile/user_list_model.h"
#include "support/reference_server.h"
#include "support/scripted_http_server.h"
#include "ui/screens/user_profile/all_users.h"
#include "ui/templates/no_more_data.h"
#include "ui/theme.h"
#include "user_profile_fixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using Response = ScriptedHttpServer::Response;

// Required because Response is used as the type of a QTest data column.
Q_DECLARE_METATYPE(ScriptedHttpServer::Response)

namespace {

QJsonObject user(const QString &username, const QString &name, const QString &surname,
                 const QString &role, const QString &office) {
  return {{u"username"_s, username},
          {u"name"_s, name},
          {u"surname"_s, surname},
          {u"role"_s, role},
          {u"office"_s, office}};
}

// The four users: one of each role text, one of them deleted.
QJsonArray fourUsers() {
  // The deleted user is third, so the auditor user moves up to row 2 once it is filtered out.
  return {user(u"kpapadopoulos"_s, u"Κώστας"_s, u"Παπαδόπουλος"_s, u"admin"_s, u"Αγρίνιο"_s),
          user(u"mnika"_s, u"Μαρία"_s, u"Νίκα"_s, u"user"_s, u"Χαλάνδρι"_s),
          user(u"gdeleted"_s, u"Γιώργος"_s, u"Διαγραμμένος"_s, u"deleted"_s, u"Πάτρα"_s),
          user(u"eaudit"_s, u"Ελένη"_s, u"Ελεγκτή"_s, u"auditor"_s, u"Μεσολόγγι"_s)};
}

// Wraps the users in the code and data object that the list reply carries.
Response usersReply(const QJsonArray &users) {
  return Response::json(200, QJsonObject{{u"code"_s, u"success"_s}, {u"data"_s, users}});
}

// Reads every column before UserListModel::Delete, which holds the delete button rather than text.
QStringList rowTexts(QTableView *table, int row) {
  QStringList cells;
  for (int column = 0; column < UserListModel::Delete; ++column) {
    cells << table->model()->index(row, column).data().toString();
  }
  return cells;
}

}  // namespace

class TestAllUsers : public QObject {
  Q_OBJECT

 private:
  // Opens the list page and waits until the list request has been answered
  // and shown (or has failed).
  AllUsers *openList(UserProfileFixture &fixture, ScriptedHttpServer &server, int answered = 1) {
    auto *page = fixture.openTab<AllUsers>(1);
    if (!page) return nullptr;
    // The caller can wait for more than one request; if they never arrive, this returns null.
    if (!QTest::qWaitFor([&] { return server.requests().size() >= answered; })) return nullptr;
    // Receiving the request does not mean the reply was handled; the short pause lets the event
    // loop show it.
    QTest::qWait(30);
    return page;
  }

  QWidget *shownPage(AllUsers *page) {
    // The page's stacked widget switches between loading, the table and the error panel.
    return page->findChild<QStackedWidget *>()->currentWidget();
  }

  // Clicks the round button of the row, once the table's new height is laid out.
  [[nodiscard]] bool pressDelete(AllUsers *page, int row) {
    QTableView *table = page->table();
    const auto cell = [&] {
      return table->visualRect(table->model()->index(row, UserListModel::Delete));
    };
    // Waits until the delete cell lies inside the viewport, which means the table's layout is
    // done.
    if (!QTest::qWaitFor([&] { return table->viewport()->rect().contains(cell()); })) return false;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      QPoint(cell().left() + 16 + 18, cell().center().y()));
    return true;
  }

 private Q_SLOTS:
  // With the application theme applied, screenshots and the font metrics checked below match the
  // real look.
  void initTestCase() { Theme::apply(*qApp); }

  // The list of four users: the deleted one is left out and the three role
  // texts are shown.
  void fourUsersListed() {
    ScriptedHttpServer server;
    server.enqueue(usersReply(fourUsers()));
    UserProfileFixture fixture(server.address());
    AllUsers *page = openList(fixture, server);
    QVERIFY(page);
    // The table sits inside a container, and that container is the stacked page.
    QTRY_COMPARE(shownPage(page), page->table()->parentWidget());

    QCOMPARE(server.requests().first().method, "GET");
    QCOMPARE(server.requests().first().path, "/api/get/users");
    QCOMPARE(server.requests().first().header("Authorization"), "Bearer tok-admin");

    QTableView *table = page->table();
    // Four users arrive but only three rows are shown, because the deleted one is filtered out.
    QCOMPARE(table->model()->rowCount(), 3);
    QCOMPARE(rowTexts(table, 0), (QStringList{u"kpapadopoulos"_s, u"Κώστας"_s, u"Παπαδόπουλος"_s,
                                              u"Διαχειριστής"_s, u"Αγρίνιο"_s}));
    QCOMPARE(rowTexts(table, 1),
             (QStringList{u"mnika"_s, u"Μαρία"_s, u"Νίκα"_s, u"Απλός χρήστης"_s, u"Χαλάνδρι"_s}));
    QCOMPARE(rowTexts(table, 2),
             (QStringList{u"eaudit"_s, u"Ελένη"_s, u"Ελεγκτή"_s, u"null"_s, u"Μεσολόγγι"_s}));
    QStringList headings;
    for (int column = 0; column < table->model()->columnCount(); ++column) {
      headings << table->model()->headerData(column, Qt::Horizontal).toString();
    }
    QCOMPARE(headings, (QStringList{u"Όνομα χρήστη (login)"_s, u"Όνομα"_s, u"Επώνυμο"_s, u"Ρόλος"_s,
                                    u"Γραφείο"_s, QString()}));
    QVERIFY(page->findChild<NoMoreData *>()->isVisible());
    // Every column is readable: no heading is cut.
    for (int column = 0; column < UserListModel::Delete; ++column) {
      const QString heading = headings[column];
      QVERIFY2(table->columnWidth(column) >=
                   table->horizontalHeader()->fontMetrics().horizontalAdvance(heading),
               qPrintable(heading));
    }
    QVERIFY(fixture.screenshot(u"users_list"_s));
  }

  void emptyList() {
    ScriptedHttpServer server;
    server.enqueue(usersReply({}));
    UserProfileFixture fixture(server.address());
    AllUsers *page = openList(fixture, server);
    QVERIFY(page);
    QTRY_COMPARE(shownPage(page), page->table()->parentWidget());
    QCOMPARE(page->table()->model()->rowCount(), 0);
    // The header stays visible even when there are no rows.
    QVERIFY(page->table()->horizontalHeader()->isVisible());
    QVERIFY(page->findChild<NoMoreData *>()->isVisible());
    QVERIFY(fixture.screenshot(u"users_list_empty"_s));
  }

  void loadingUntilAnswered() {
    ScriptedHttpServer server;
    server.enqueue(Response::neverAnswer());
    UserProfileFixture fixture(server.address());
    AllUsers *page = openList(fixture, server);
    QVERIFY(page);
    // The request is held, so the loading page stays up.
    QCOMPARE(shownPage(page)->objectName(), u"loadingWidget"_s);
    // The list request has no dialog: nothing blocks the tabs meanwhile.
    QVERIFY(!fixture.topDialog());
    // true because the held connection is still open.
    QVERIFY(server.answerHeld(usersReply(fourUsers())));
    QTRY_COMPARE(shownPage(page), page->table()->parentWidget());
  }

  void failureShowsPanel_data() {
    QTest::addColumn<ScriptedHttpServer::Response>("response");
    QTest::addColumn<QString>("token");
    // Covers a 403, a 500, a 200 with a body that is not JSON, and a connection closed without a
    // reply.
    QTest::newRow("refused")
        << Response::json(403, QJsonObject{{u"description"_s, u"action allowed only for admin"_s}})
        << u"tok"_s;
    QTest::newRow("server error") << Response::text(500, "oops") << u"tok"_s;
    QTest::newRow("not JSON") << Response::text(200, "<html>") << u"tok"_s;
    QTest::newRow("closed") << Response::closeWithoutReply() << u"tok"_s;
  }
  void failureShowsPanel() {
    QFETCH(ScriptedHttpServer::Response, response);
    QFETCH(QString, token);
    ScriptedHttpServer server;
    server.enqueue(response);
    UserProfileFixture fixture(server.address(), true, token);
    AllUsers *page = openList(fixture, server);
    QVERIFY(page);
    QTRY_COMPARE(shownPage(page)->objectName(), u"usersErrorPanel"_s);
    // The panel shows the same generic text for every kind of failure.
    QCOMPARE(page->findChild<QLabel *>(u"usersErrorText"_s)->text(), u"Κάτι πήγε στραβά"_s);
    // Only the panel: the failure's own text is not shown anywhere.
    QVERIFY(!fixture.topDialog());
    for (const QLabel *label : page->findChildren<QLabel *>()) {
      QVERIFY(!label->isVisible() || !label->text().contains(u"Άγνωστο σφάλμα"_s));
    }
    // The data tag picks a single row for the screenshot.
    if (QByteArray(QTest::currentDataTag()) == "refused") {
      QVERIFY(fixture.screenshot(u"users_list_failed"_s));
    }
  }

  void deletion_data() {
    QTest::addColumn<QString>("answer");  // "no", "outside" or "yes"
    QTest::addColumn<ScriptedHttpServer::Response>("response");
    QTest::addColumn<QString>("dialogName");  // shown after the request; empty: none
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // These rows never send a delete request, so this response is never served.
    const Response none = Response::text(500, "unused");
    QTest::newRow("Όχι") << u"no"_s << none << QString() << QString() << QString();
    QTest::newRow("outside") << u"outside"_s << none << QString() << QString() << QString();
    // A 201 with code success opens the success dialog.
    QTest::newRow("Ναι, deleted") << u"yes"_s
                                  << Response::json(201, QJsonObject{{u"code"_s, u"success"_s}})
                                  << u"successDialog"_s << u"Ο χρήστης διαγράφηκε επιτυχώς"_s
                                  << QString();
    // A 201 with any other code closes the loading dialog and opens nothing.
    QTest::newRow("Ναι, other code")
        << u"yes"_s << Response::json(201, QJsonObject{{u"code"_s, u"error"_s}}) << QString()
        << QString() << QString();
    QTest::newRow("Ναι, refused")
        << u"yes"_s
        << Response::json(403, QJsonObject{{u"description"_s, u"action allowed only for admin"_s}})
        << u"errorDialog"_s << u"Αποτυχία διαγραφής χρήστη"_s
        << u"Μόνο ένας διαχειριστής μπορεί να εκτέλεσει αυτή την ενέργεια"_s;
    // A 409 shows an error dialog with a fixed message and code instead of the server's
    // description.
    QTest::newRow("Ναι, last administrator")
        << u"yes"_s
        << Response::json(
               409, QJsonObject{{u"description"_s, u"the last administrator cannot be deleted."_s}})
        << u"errorDialog"_s << u"Αποτυχία διαγραφής χρήστη"_s << u"Άγνωστο σφάλμα 01209"_s;
  }
  void deletion() {
    QFETCH(QString, answer);
    QFETCH(ScriptedHttpServer::Response, response);
    QFETCH(QString, dialogName);
    QFETCH(QString, title);
    QFETCH(QString, message);
    ScriptedHttpServer server;
    server.enqueue(usersReply(fourUsers()));
    UserProfileFixture fixture(server.address());
    AllUsers *page = openList(fixture, server);
    QVERIFY(page);
    QTRY_COMPARE(page->table()->model()->rowCount(), 3);

    // Presses delete on the second row.
    QVERIFY(pressDelete(page, 1));
    QTRY_VERIFY(fixture.topDialog());
    QCOMPARE(fixture.topDialog()->objectName(), u"confirmationDialog"_s);
    QCOMPARE(fixture.dialogText("dialogTitle"),
             u"Είστε σίγουροι ότι επιθυμείτε να διαγράψετε τον παρακάτω χρήστη;"_s);
    QCOMPARE(fixture.dialogText("dialogMessage"), u"mnika"_s);
    if (QByteArray(QTest::currentDataTag()) == "Όχι") {
      QVERIFY(fixture.screenshot(u"users_delete_question"_s));
    }

    if (answer != u"yes") {
      QVERIFY(answer == u"no" ? fixture.pressInDialog("noButton") : fixture.pressOutsideDialog());
      QTRY_VERIFY(!fixture.topDialog());
      // The pause before counting would catch a late delete request.
      QTest::qWait(100);
      QCOMPARE(server.requests().size(), 1);  // the list only
      return;
    }

    // Holding the delete request lets the loading dialog be checked first; answerHeld then
    // delivers the row's response.
    server.enqueue(Response::neverAnswer());
    QVERIFY(fixture.pressInDialog("yesButton"));
    QTRY_COMPARE(server.requests().size(), 2);
    QCOMPARE(fixture.topDialog()->objectName(), u"loadingDialog"_s);
    QCOMPARE(fixture.dialogText("dialogMessage"), u"Γίνεται διαγραφή χρήστη"_s);
    const ScriptedHttpServer::Request &request = server.requests().last();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/api/auth/delete");
    QCOMPARE(request.body, R"({"username":"mnika"})");
    QVERIFY(server.answerHeld(response));

    if (dialogName.isEmpty()) {
      QTRY_VERIFY(!fixture.topDialog());
    } else {
      QTRY_COMPARE(fixture.topDialog() ? fixture.topDialog()->objectName() : QString(), dialogName);
      QCOMPARE(fixture.dialogText("dialogTitle"), title);
      QCOMPARE(fixture.dialogText("dialogMessage"), message);
      // The loading dialog was closed: only the result is open.
      QCOMPARE(ModalOverlay::openOverlays(&fixture.window()).size(), 1);
      QVERIFY(fixture.screenshot(u"users_delete_"_s + dialogName));
    }
    // The list is not fetched again and still shows the user.
    QTest::qWait(100);
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(page->table()->model()->rowCount(), 3);
    QCOMPARE(rowTexts(page->table(), 1).first(), u"mnika"_s);
  }

  // Back from the registration tab, the page asks for the list again.
  void refetchedWhenShownAgain() {
    ScriptedHttpServer server;
    server.enqueue(usersReply(fourUsers()));
    UserProfileFixture fixture(server.address());
    AllUsers *page = openList(fixture, server);
    QVERIFY(page);
    QTRY_COMPARE(page->table()->model()->rowCount(), 3);
    // The next reply has a single user, so the refetch shows in the row count.
    server.enqueue(usersReply({fourUsers()[0]}));
    // Switching to tab 0 hides the list page, and no request must be sent while it is hidden.
    fixture.landing()->setCurrentIndex(0);
    QTest::qWait(50);
    QCOMPARE(server.requests().size(), 1);
    // Reopening the tab reuses the same page instance, which must fetch again.
    QCOMPARE(fixture.openTab<AllUsers>(1), page);
    QTRY_COMPARE(server.requests().size(), 2);
    QTRY_COMPARE(page->table()->model()->rowCount(), 1);
  }

  void deleteFromKeyboard() {
    ScriptedHttpServer server;
    server.enqueue(usersReply(fourUsers()));
    UserProfileFixture fixture(server.address());
    AllUsers *page = openList(fixture, server);
    QVERIFY(page);
    QTRY_COMPARE(page->table()->model()->rowCount(), 3);
    QTableView *table = page->table();
    table->setFocus();
    // Puts the current index on the Delete cell of the third row, so Return acts like a click
    // there.
    table->setCurrentIndex(table->model()->index(2, UserListModel::Delete));
    QTest::keyClick(table, Qt::Key_Return);
    QTRY_VERIFY(fixture.topDialog());
    QCOMPARE(fixture.dialogText("dialogMessage"), u"eaudit"_s);
  }

  // Against the real server: the deleted user stays until the page is made again.
  void referenceServer() {
    ReferenceServer reference;
    // The users are added through the command line before the server starts.
    QVERIFY(reference.addUser(u"root"_s, u"pw-root"_s, u"Ρίζα"_s, u"Αρχική"_s, u"Αγρίνιο"_s,
                              u"admin"_s));
    QVERIFY(reference.addUser(u"mnika"_s, u"pw-mnika"_s, u"Μαρία"_s, u"Νίκα"_s, u"Χαλάνδρι"_s,
                              u"user"_s));
    QVERIFY2(reference.start(), qPrintable(reference.errorString()));
    QNetworkAccessManager manager;
    QtTransport transport(&manager);
    ApiClient api(&transport, testSettings(reference.address()));
    ReportTrackingClient logins(api);
    GlobalVars admin;
    auto signedIn = std::make_shared<CallbackRecord>();
    QObject context;
    logins.doLogin(admin, u"root"_s, u"pw-root"_s, &context, recordInto(signedIn));
    // A generous 20 s timeout for the real server's sign-in.
    QTRY_COMPARE_WITH_TIMEOUT(signedIn->calls, 1, 20000);
    QVERIFY(signedIn->result.ok);

    // The fixture uses the token from the real sign-in.
    UserProfileFixture fixture(reference.address(), true, admin.token);
    auto *page = fixture.openTab<AllUsers>(1);
    // Two users, the administrator and the one to be deleted.
    QTRY_COMPARE_WITH_TIMEOUT(page->table()->model()->rowCount(), 2, 20000);
    QVERIFY(pressDelete(page, 1));
    QTRY_VERIFY(fixture.topDialog());
    QVERIFY(fixture.pressInDialog("yesButton"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.topDialog() ? fixture.topDialog()->objectName() : QString(),
                              u"successDialog"_s, 20000);
    // After a successful deletion the page still shows both rows, because it does not fetch again.
    QCOMPARE(page->table()->model()->rowCount(), 2);
    QVERIFY(fixture.pressInDialog("okButton"));

    // Shown again after the other tab, the page no longer lists her.
    fixture.landing()->setCurrentIndex(0);
    QCOMPARE(fixture.openTab<AllUsers>(1), page);
    // Shown again, the page fetches, and only the administrator is left.
    QTRY_COMPARE_WITH_TIMEOUT(page->table()->model()->rowCount(), 1, 20000);
    QCOMPARE(rowTexts(page->table(), 0).first(), u"root"_s);
  }
};

QTEST_MAIN(TestAllUsers)
#include "test_all_users.moc"

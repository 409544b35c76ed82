/*
 * Tests the RegisterUser form opened in a UserProfileFixture: focus order, the order and wording
 * of its checks, the request it sends, the form after a success or a failure, the office chooser,
 * the role buttons, and a full round trip against ReferenceServer. An Entry describes the form as
 * six texts in kTextKeys order plus a role index. fill() writes an Entry into the form, while
 * texts() and fieldErrors() read it back in the same order, so all three depend on kTextKeys. Each
 * test scripts the server's replies and then reads the result from the fixture's top dialog by
 * object name and label text.
 */
#include "core/offices.h"
#include "core/services/report_tracking_client.h"
#include "support/reference_server.h"
#include "support/scripted_http_server.h"
#include "ui/screens/user_profile/all_users.h"
#include "ui/screens/user_profile/register_user.h"
#include "ui/templates/cm_text_field.h"
#include "ui/templates/focus_node.h"
#include "ui/templates/text_controller.h"
#include "ui/templates/toggle_selection.h"
#include "ui/theme.h"
#include "user_profile_fixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using Response = ScriptedHttpServer::Response;

// Registered so that a Response can be a QTest data column in failuresKeepTheForm_data.
Q_DECLARE_METATYPE(ScriptedHttpServer::Response)

namespace {

// The warning texts below are compared verbatim with the form's dialogs and field errors.
const QString kRequired = u"Το πεδίο αυτό είναι απαραίτητο"_s;
const QString kPasswordsTitle = u"Οι κωδικοί πρόσβασης είναι διαφορετικοί."_s;
const QString kPasswordsMessage =
    u"Παρακαλώ είσαγετε τον ίδιο κωδικό και στα 2 πεδία και προσπαθήστε ξανά"_s;
const QString kMissingTitle = u"Βρέθηκαν κενά απαραίτητα πεδία"_s;
const QString kRoleMessage =
    u"Πρέπει να συμπληρώσετε όλα τα πεδία με (*)\nΠαρακαλώ επιλέξτε τον ρόλο του χρήστη"_s;
const QString kFieldsMessage = u"Πρέπει να συμπληρώσετε όλα τα πεδία με (*)"_s;
const QString kFailureTitle = u"Αποτυχία εγγραφής νέου χρήστη"_s;

// The form's text fields in display order. Entry.texts, texts() and fieldErrors() all follow this
// order.
const QStringList kTextKeys{u"userLoginName"_s, u"userFirstName"_s,  u"userLastName"_s,
                            u"password"_s,      u"passwordRepeat"_s, u"office"_s};

// The form's contents: the six texts in kTextKeys order and the role button
// pressed (-1: none).
struct Entry {
  QStringList texts;
  // Index of the role button to press: 0 or 1, or -1 to press none.
  int role = -1;
};

// All six texts are filled and the passwords match. Role 1 shows "Διαχειριστής" and is sent as
// "admin", while role 0 is the plain user.
Entry complete(int role = 1) {
  return {{u"mnika"_s, u"Μαρία"_s, u"Νίκα"_s, u"κωδ-1"_s, u"κωδ-1"_s, u"Χαλάνδρι"_s}, role};
}

// A 201 with code "success" is the reply the form treats as success. The same body with 200 fails
// with its own message.
Response success() { return Response::json(201, QJsonObject{{u"code"_s, u"success"_s}}); }

}  // namespace

Q_DECLARE_METATYPE(Entry)

class TestRegisterUser : public QObject {
  Q_OBJECT

 private:
  // Events are processed after opening so the form is laid out and has taken its initial focus. A
  // null form is passed through for QVERIFY.
  RegisterUser *openForm(UserProfileFixture &fixture) {
    auto *form = fixture.openTab<RegisterUser>(0);
    if (form) QCoreApplication::processEvents();
    return form;
  }

  // Types the texts (the office, read-only, is set as the chooser would) and
  // presses the role button.
  void fill(RegisterUser *form, const Entry &entry) {
    for (int i = 0; i < kTextKeys.size(); ++i) {
      // Empty texts are skipped, so those fields stay untouched.
      if (entry.texts[i].isEmpty()) continue;
      if (kTextKeys[i] == u"office") {
        // The office field is read-only, so its text goes through the controller, as the chooser
        // would set it.
        form->fieldsData()[u"office"_s].textController->setText(entry.texts[i]);
        continue;
      }
      QLineEdit *edit = form->field(kTextKeys[i])->lineEdit();
      edit->setFocus();
      // QTest types only Latin-1; Greek goes in as the input method would put it.
      for (const QChar c : entry.texts[i]) {
        // For "κωδ-1", '-' and '1' are key clicks and the three Greek letters are inserted
        // directly.
        if (c.unicode() < 0x80) {
          QTest::keyClick(edit, c.toLatin1());
        } else {
          edit->insert(QString(c));
        }
      }
    }
    if (entry.role >= 0)
      QTest::mouseClick(form->roleSelection()->button(entry.role), Qt::LeftButton);
  }

  void submit(RegisterUser *form) {
    QTest::mouseClick(form->findChild<QAbstractButton *>(u"submitButton"_s), Qt::LeftButton);
  }

  // Reads the controllers rather than the line edits, which is where the form keeps its data.
  QStringList texts(RegisterUser *form) {
    QStringList result;
    for (const QString &key : kTextKeys) result << form->fieldsData()[key].textController->text();
    return result;
  }

  QStringList fieldErrors(RegisterUser *form) {
    QStringList result;
    for (const QString &key : kTextKeys) result << form->field(key)->errorText();
    return result;
  }

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }

  void opensEmptyWithFocusOnLoginName() {
    ScriptedHttpServer server;
    UserProfileFixture fixture(server.address());
    RegisterUser *form = openForm(fixture);
    QVERIFY(form);
    QTRY_VERIFY(form->field(u"userLoginName"_s)->lineEdit()->hasFocus());
    // All six texts start empty.
    QCOMPARE(texts(form), QStringList(6, QString()));
    // Neither role flag is set at first.
    QCOMPARE(form->fieldsData()[u"role"_s].flags, (QList<bool>{false, false}));
    QVERIFY(!form->roleSelection()->isSelected(0) && !form->roleSelection()->isSelected(1));
    QCOMPARE(form->field(u"password"_s)->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(form->field(u"passwordRepeat"_s)->lineEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(form->field(u"office"_s)->lineEdit()->isReadOnly());
    QStringList titles;
    for (const QString &key : kTextKeys) titles << form->field(key)->titleLabel()->text();
    titles << form->field(u"role"_s)->titleLabel()->text();
    QCOMPARE(titles, (QStringList{u"* Όνομα χρήστη (login)"_s, u"* Όνομα"_s, u"* Επώνυμο"_s,
                                  u"* Κωδικός πρόσβασης"_s, u"* Επαναληψη κωδικού πρόσβασης"_s,
                                  u"* Γραφείο"_s, u"* Ρόλος"_s}));
    QCOMPARE(form->field(u"office"_s)->lineEdit()->placeholderText(), u"Επιλέξτε γραφείο"_s);
    QCOMPARE(form->field(u"userFirstName"_s)->lineEdit()->placeholderText(),
             u"Πληκτρολογήστε εδώ"_s);
    QVERIFY(fixture.screenshot(u"register_user_empty"_s));
    // The window's size right after login: the whole form and its button fit.
    fixture.window().resize(1650, 1000);
    // The button's visible region is exactly as tall as the button, so nothing clips it at this
    // window size.
    QTRY_VERIFY(form->findChild<QAbstractButton *>(u"submitButton"_s)
                    ->visibleRegion()
                    .boundingRect()
                    .height() == form->findChild<QAbstractButton *>(u"submitButton"_s)->height());
    QVERIFY(fixture.screenshot(u"register_user_empty_large"_s));
  }

  // Enter hands the focus on: login name, first name, last name, password,
  // repetition, office, role.
  void enterMovesFocusInOrder() {
    ScriptedHttpServer server;
    UserProfileFixture fixture(server.address());
    RegisterUser *form = openForm(fixture);
    QVERIFY(form);
    QTRY_VERIFY(form->field(u"userLoginName"_s)->lineEdit()->hasFocus());
    // After the office field, the last Return moves the focus to the first role button.
    const QStringList order{u"userFirstName"_s, u"userLastName"_s, u"password"_s,
                            u"passwordRepeat"_s, u"office"_s};
    for (const QString &next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QVERIFY2(form->field(next)->lineEdit()->hasFocus(), qPrintable(next));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(form->roleSelection()->button(0)->hasFocus());
  }

  void submissionChecksInOrder_data() {
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("title");  // of the warning; empty: the request is sent
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("errors");  // under the six text fields afterwards
    const QStringList none(6, QString());
    // The rows show the order of the checks. Differing passwords win even on an otherwise empty
    // form, and no fields are marked.
    QTest::newRow("passwords differ, all else empty")
        << Entry{{{}, {}, {}, u"a"_s, u"b"_s, {}}, -1} << kPasswordsTitle << kPasswordsMessage
        << none;
    QTest::newRow("passwords differ, role chosen")
        << Entry{{u"mnika"_s, u"Μαρία"_s, u"Νίκα"_s, u"a"_s, u"A"_s, u"Πάτρα"_s}, 0}
        << kPasswordsTitle << kPasswordsMessage << none;
    // Next comes a missing role, again with no fields marked. Only once a role is chosen are the
    // empty fields marked as required.
    QTest::newRow("empty form") << Entry{QStringList(6, QString()), -1} << kMissingTitle
                                << kRoleMessage << none;
    QTest::newRow("no role, fields not validated")
        << Entry{{{}, {}, {}, u"a"_s, u"a"_s, {}}, -1} << kMissingTitle << kRoleMessage << none;
    QTest::newRow("role, empty passwords")
        << Entry{{u"mnika"_s, u"Μαρία"_s, u"Νίκα"_s, {}, {}, u"Πάτρα"_s}, 0} << kMissingTitle
        << kFieldsMessage << QStringList{{}, {}, {}, kRequired, kRequired, {}};
    QTest::newRow("role, no office")
        << Entry{{u"mnika"_s, u"Μαρία"_s, u"Νίκα"_s, u"a"_s, u"a"_s, {}}, 1} << kMissingTitle
        << kFieldsMessage << QStringList{{}, {}, {}, {}, {}, kRequired};
    QTest::newRow("role, only passwords")
        << Entry{{{}, {}, {}, u"a"_s, u"a"_s, {}}, 1} << kMissingTitle << kFieldsMessage
        << QStringList{kRequired, kRequired, kRequired, {}, {}, kRequired};
    QTest::newRow("complete") << complete() << QString() << QString() << none;
    // A single space counts as filled: the first name is not trimmed before it is checked.
    QTest::newRow("blank first name passes")
        << Entry{{u"mnika"_s, u" "_s, u"Νίκα"_s, u"a"_s, u"a"_s, u"Πάτρα"_s}, 0} << QString()
        << QString() << none;
  }
  void submissionChecksInOrder() {
    QFETCH(Entry, entry);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QStringList, errors);
    ScriptedHttpServer server;
    server.enqueue(success());
    UserProfileFixture fixture(server.address());
    RegisterUser *form = openForm(fixture);
    QVERIFY(form);
    fill(form, entry);
    submit(form);
    if (title.isEmpty()) {
      QTRY_COMPARE(server.requests().size(), 1);
    } else {
      QTRY_VERIFY(fixture.topDialog());
      QCOMPARE(fixture.topDialog()->objectName(), u"warningDialog"_s);
      QCOMPARE(fixture.dialogText("dialogTitle"), title);
      QCOMPARE(fixture.dialogText("dialogMessage"), message);
      // The data tag becomes the file name with spaces turned into underscores and commas removed,
      // so "passwords differ, all else empty" saves
      // "register_user_warning_passwords_differ_all_else_empty".
      QVERIFY(fixture.screenshot(
          u"register_user_warning_"_s +
          QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_').remove(u',')));
      // Gives a wrongly sent request time to arrive before the request list is checked.
      QTest::qWait(50);
      QVERIFY(server.requests().isEmpty());
    }
    QCOMPARE(fieldErrors(form), errors);
    // A warning leaves the form as it was.
    if (!title.isEmpty()) {
      QCOMPARE(texts(form), entry.texts);
    }
  }

  // The record sent, and the form after a success: empty, no role chosen,
  // and a new submission asks for the role again.
  void successClearsTheForm() {
    ScriptedHttpServer server;
    // The held request keeps the loading dialog on screen until answerHeld releases it.
    server.enqueue(Response::neverAnswer());
    UserProfileFixture fixture(server.address());
    RegisterUser *form = openForm(fixture);
    QVERIFY(form);
    fill(form, complete(1));
    QCOMPARE(form->fieldsData()[u"role"_s].textController->text(), u"Διαχειριστής"_s);
    submit(form);
    QTRY_COMPARE(server.requests().size(), 1);
    QCOMPARE(fixture.topDialog()->objectName(), u"loadingDialog"_s);
    QCOMPARE(fixture.dialogText("dialogMessage"), u"Παρακαλώ περιμένετε..."_s);
    QVERIFY(fixture.screenshot(u"register_user_sending"_s));
    const ScriptedHttpServer::Request &request = server.requests().first();
    // Both password fields are sent, and role 1 goes out as "admin".
    QCOMPARE(request.path, "/api/auth/register");
    QCOMPARE(QJsonDocument::fromJson(request.body).object(),
             (QJsonObject{{u"username"_s, u"mnika"_s},
                          {u"password"_s, u"κωδ-1"_s},
                          {u"confirm_password"_s, u"κωδ-1"_s},
                          {u"name"_s, u"Μαρία"_s},
                          {u"surname"_s, u"Νίκα"_s},
                          {u"office"_s, u"Χαλάνδρι"_s},
                          {u"role"_s, u"admin"_s}}));
    QVERIFY(server.answerHeld(success()));

    QTRY_COMPARE(fixture.topDialog() ? fixture.topDialog()->objectName() : QString(),
                 u"successDialog"_s);
    // The loading dialog has closed, so only the success dialog remains.
    QCOMPARE(ModalOverlay::openOverlays(&fixture.window()).size(), 1);
    QCOMPARE(fixture.dialogText("dialogTitle"), u"Η εγγραφή του χρήστη ολοκληρώθηκε με επιτυχία"_s);
    QCOMPARE(fixture.dialogText("dialogMessage"), QString());
    // A success empties all six texts, the role text and both role buttons.
    QCOMPARE(texts(form), QStringList(6, QString()));
    QCOMPARE(form->fieldsData()[u"role"_s].textController->text(), QString());
    QVERIFY(!form->roleSelection()->isSelected(0) && !form->roleSelection()->isSelected(1));
    QVERIFY(fixture.screenshot(u"register_user_success"_s));
    QVERIFY(fixture.pressInDialog("okButton"));
    QTRY_VERIFY(!fixture.topDialog());

    // The role is deliberately not pressed: since the success reset it, the form must ask for it
    // again.
    fill(form, Entry{{u"x"_s, u"y"_s, u"z"_s, u"p"_s, u"p"_s, u"Πάτρα"_s}, -1});
    submit(form);
    QTRY_VERIFY(fixture.topDialog());
    QCOMPARE(fixture.dialogText("dialogMessage"), kRoleMessage);
  }

  void failuresKeepTheForm_data() {
    QTest::addColumn<ScriptedHttpServer::Response>("response");
    QTest::addColumn<QString>("message");
    // A 201 with another code, a 409, a 403 and a 200 with code "success" each produce a different
    // failure message.
    QTest::newRow("code other than success")
        << Response::json(201, QJsonObject{{u"code"_s, u"error"_s}})
        << u"Άγνωστο σφάλμα register user 001"_s;
    QTest::newRow("name taken")
        << Response::json(409, QJsonObject{{u"description"_s,
                                            u"there was a problem with the registration."_s}})
        << u"Κάτι πήγε στραβά.\nΣιγουρευτείτε ότι ο χρήστης δεν υπάρχει ήδη και προσπαθήστε ξανά"_s;
    QTest::newRow("not administrator")
        << Response::json(
               403, QJsonObject{{u"description"_s, u"only the admin can register new users."_s}})
        << u"Μόνο ένας διαχειριστής μπορεί να κάνει εγγραφή νέου χρήστη"_s;
    QTest::newRow("success with 200")
        << Response::json(200, QJsonObject{{u"code"_s, u"success"_s}}) << u"Άγνωστο σφάλμα 012"_s;
  }
  void failuresKeepTheForm() {
    QFETCH(ScriptedHttpServer::Response, response);
    QFETCH(QString, message);
    ScriptedHttpServer server;
    server.enqueue(response);
    UserProfileFixture fixture(server.address());
    RegisterUser *form = openForm(fixture);
    QVERIFY(form);
    fill(form, complete(0));
    submit(form);
    QTRY_COMPARE(fixture.topDialog() ? fixture.topDialog()->objectName() : QString(),
                 u"errorDialog"_s);
    // The loading dialog closed exactly once: only the error is open.
    QCOMPARE(ModalOverlay::openOverlays(&fixture.window()).size(), 1);
    QCOMPARE(fixture.dialogText("dialogTitle"), kFailureTitle);
    QCOMPARE(fixture.dialogText("dialogMessage"), message);
    // A failure keeps every text and the chosen role.
    QCOMPARE(texts(form), complete(0).texts);
    QVERIFY(form->roleSelection()->isSelected(0));
    QVERIFY(fixture.screenshot(u"register_user_failed_"_s +
                               QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_')));
  }

  void officeChooser_data() {
    QTest::addColumn<bool>("admin");
    // The entry index to press, or -1 to cancel.
    QTest::addColumn<int>("entry");  // -1: cancelled
    QTest::newRow("administrator chooses") << true << 2;
    QTest::newRow("administrator cancels") << true << -1;
    QTest::newRow("not administrator") << false << 0;
  }
  void officeChooser() {
    QFETCH(bool, admin);
    QFETCH(int, entry);
    ScriptedHttpServer server;
    UserProfileFixture fixture(server.address());
    RegisterUser *form = openForm(fixture);
    QVERIFY(form);
    // The page is offered to administrators only; the check at the tap is
    // the page's own.
    fixture.session().isAdmin = admin;
    // A preset office shows that a refusal or a cancel leaves the text unchanged.
    form->fieldsData()[u"office"_s].textController->setText(u"Πάτρα"_s);
    QTest::mouseClick(form->field(u"office"_s)->lineEdit(), Qt::LeftButton);
    QTRY_VERIFY(fixture.topDialog());
    if (!admin) {
      QCOMPARE(fixture.topDialog()->objectName(), u"errorDialog"_s);
      QCOMPARE(fixture.dialogText("dialogTitle"), u"Μη επιτρεπτή ενέργεια"_s);
      QCOMPARE(fixture.dialogText("dialogMessage"), u"Δεν έχετε άδεια να αλλάξετε γραφείο"_s);
      QCOMPARE(form->fieldsData()[u"office"_s].textController->text(), u"Πάτρα"_s);
      return;
    }
    QCOMPARE(fixture.topDialog()->objectName(), u"multiSelectDialog"_s);
    QCOMPARE(fixture.dialogText("titleLabel"), u"Επιλέξτε γραφείο"_s);
    QVERIFY(
        fixture.pressInDialog(entry < 0 ? "cancelButton" : qPrintable(u"entry_%1"_s.arg(entry))));
    QTRY_VERIFY(!fixture.topDialog());
    // Both the controller and the visible line edit must show the choice.
    QCOMPARE(form->fieldsData()[u"office"_s].textController->text(),
             entry < 0 ? u"Πάτρα"_s : offices.at(entry));
    QCOMPARE(form->field(u"office"_s)->lineEdit()->text(),
             entry < 0 ? u"Πάτρα"_s : offices.at(entry));
  }

  void roleButtonsSetTheRoleText() {
    ScriptedHttpServer server;
    UserProfileFixture fixture(server.address());
    RegisterUser *form = openForm(fixture);
    QVERIFY(form);
    TextController *role = form->fieldsData()[u"role"_s].textController;
    QTest::mouseClick(form->roleSelection()->button(1), Qt::LeftButton);
    QCOMPARE(role->text(), u"Διαχειριστής"_s);
    QTest::mouseClick(form->roleSelection()->button(0), Qt::LeftButton);
    QCOMPARE(role->text(), u"Απλός χρήστης"_s);
    // Pressing button 0 sets the flags to true, false.
    QCOMPARE(form->fieldsData()[u"role"_s].flags, (QList<bool>{true, false}));
    // No flag set leaves the text as it was.
    form->handleLocationSelection({false, false});
    QCOMPARE(role->text(), u"Απλός χρήστης"_s);
  }

  // Against the real server: the form registers a user, the list shows her,
  // and she can sign in.
  void referenceServer() {
    // The administrator must exist before the server starts.
    ReferenceServer reference;
    QVERIFY(reference.addUser(u"root"_s, u"pw-root"_s, u"Ρίζα"_s, u"Αρχική"_s, u"Αγρίνιο"_s,
                              u"admin"_s));
    QVERIFY2(reference.start(), qPrintable(reference.errorString()));
    // A separate transport and client sign in outside the UI, to get root's token and later to
    // sign in as the new user.
    QNetworkAccessManager manager;
    QtTransport transport(&manager);
    ApiClient api(&transport, testSettings(reference.address()));
    ReportTrackingClient logins(api);
    // Each call uses a new GlobalVars and waits up to 20 seconds for its single callback. It
    // returns the token, or an empty string on failure or timeout.
    const auto signIn = [&](const QString &user, const QString &password) {
      GlobalVars session;
      auto record = std::make_shared<CallbackRecord>();
      QObject context;
      logins.doLogin(session, user, password, &context, recordInto(record));
      if (!QTest::qWaitFor([&] { return record->calls == 1; }, 20000)) return QString();
      return record->result.ok ? session.token : QString();
    };
    const QString token = signIn(u"root"_s, u"pw-root"_s);
    QVERIFY(!token.isEmpty());

    // The fixture is given root's token, so the registration is made as the administrator.
    UserProfileFixture fixture(reference.address(), true, token);
    RegisterUser *form = openForm(fixture);
    QVERIFY(form);
    fill(form, complete(0));
    submit(form);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.topDialog() ? fixture.topDialog()->objectName() : QString(),
                              u"successDialog"_s, 20000);
    QVERIFY(fixture.pressInDialog("okButton"));

    auto *list = fixture.openTab<AllUsers>(1);
    // Two rows: root first, then the new user in row 1, whose column 3 shows the role text.
    QTRY_COMPARE_WITH_TIMEOUT(list->table()->model()->rowCount(), 2, 20000);
    QCOMPARE(list->table()->model()->index(1, 0).data().toString(), u"mnika"_s);
    QCOMPARE(list->table()->model()->index(1, 3).data().toString(), u"Απλός χρήστης"_s);
    QVERIFY(!signIn(u"mnika"_s, u"κωδ-1"_s).isEmpty());

    // The same name again is refused with the server's reason in Greek.
    fixture.landing()->setCurrentIndex(0);
    // Tab 0 is the form again. The same user name with role 1 must be refused by the server.
    fill(form, complete(1));
    submit(form);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.topDialog() ? fixture.topDialog()->objectName() : QString(),
                              u"errorDialog"_s, 20000);
    QVERIFY(fixture.dialogText("dialogMessage").startsWith(u"Κάτι πήγε στραβά."_s));
  }
};

QTEST_MAIN(TestRegisterUser)
#include "test_register_user.moc"

/*
 * Drives the login screen of an AppShell through real key and mouse events, then checks what
 * reached the server, which screen the router shows and what GlobalVars holds. Each test builds a
 * new shell against a ScriptedHttpServer, which queues replies and records requests, or against a
 * ReferenceServer whose users are added before it starts. cleanup destroys the shell, so no
 * window, dialog or session state carries over between tests. Widgets are found by object name, so
 * names such as "userNameField", "loginButton" and "dialogTitle" are a contract with the screen
 * code. Dialogs are always read through the topmost ModalOverlay of the shell's window.
 */
#include "network/qt_transport.h"
#include "core/global_vars.h"
#include "support/api_test_support.h"
#include "support/reference_server.h"
#include "support/scripted_http_server.h"
#include "ui/app_shell.h"
#include "ui/dialogs/modal_overlay.h"
#include "ui/screens/home.h"
#include "ui/screens/landing_screen.h"
#include "ui/screens/login.h"
#include "ui/templates/cm_text_field.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// Compared verbatim against every empty required field, so any change to the screen's wording must
// be made here too.
const QString kRequired = QStringLiteral("Το πεδίο αυτό είναι απαραίτητο");

// Builds a successful login reply. The token is always present, and the office is present unless
// withOffice is false. The role key is added only when the value is not Undefined, so the "no
// role" data row sends a reply with no role key at all rather than a null role.
QJsonObject loginReply(const QJsonValue &role, bool withOffice = true) {
  QJsonObject reply{{QStringLiteral("jwt_token"), QStringLiteral("token-1")}};
  if (withOffice) reply.insert(QStringLiteral("office"), QStringLiteral("Σάμος"));
  if (!role.isUndefined()) reply.insert(QStringLiteral("role"), role);
  return reply;
}
}  // namespace

class TestLoginScreen : public QObject {
  Q_OBJECT

 private:
  QtTransport m_transport;  // outlives the shell
  // Declared after m_transport, so it is destroyed first and never outlives the transport whose
  // address it holds. Resetting it in cleanup gives each test a new shell.
  std::unique_ptr<AppShell> m_shell;

  // Waits for the window to be active as well as exposed, because the hasFocus checks only hold in
  // the active window. QVERIFY inside this helper returns from the helper only, so a failure is
  // reported but the calling test carries on.
  void startShell(const QString &serverAddress) {
    m_shell = std::make_unique<AppShell>(testSettings(serverAddress), &m_transport);
    m_shell->start();
    QVERIFY(QTest::qWaitForWindowExposed(&m_shell->window()));
    m_shell->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_shell->window()));
  }
  // Null whenever the current screen is not a Login, so QVERIFY(login()) also checks which screen
  // is shown.
  Login *login() const { return qobject_cast<Login *>(m_shell->router().currentScreen()); }
  // Searches the whole window by object name. Callers dereference the result directly, so a
  // renamed field crashes the test rather than failing a check.
  CmTextField *field(const char *name) const {
    return m_shell->window().findChild<CmTextField *>(QLatin1String(name));
  }
  // Appends to whatever the field already holds and never clears it, which is why the password is
  // cleared by hand before it is typed again.
  void type(const char *name, const QString &text) {
    QLineEdit *edit = field(name)->lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  // Return in the password field starts the login attempt, the same path the login button takes.
  void submit() { QTest::keyClick(field("passwordField")->lineEdit(), Qt::Key_Return); }
  // Returns an empty string while no overlay or label exists, so it can be polled inside
  // QTRY_COMPARE before the dialog opens.
  QString topDialogText(const char *label) const {
    ModalOverlay *dialog = ModalOverlay::topmost(&m_shell->window());
    auto *found = dialog ? dialog->findChild<QLabel *>(QLatin1String(label)) : nullptr;
    return found ? found->text() : QString();
  }

 private Q_SLOTS:
  // Applied once for the whole process, before any shell exists, so every window and screenshot
  // uses the theme.
  void initTestCase() { Theme::apply(*qApp); }
  void cleanup() { m_shell.reset(); }

  void startsAsSmallCentredWindowWithFocusInUserName() {
    // The refusing address is enough here, because this test only inspects the window before any
    // request is made.
    startShell(ScriptedHttpServer::refusingAddress());
    QWidget &window = m_shell->window();
    QCOMPARE(window.windowTitle(), QStringLiteral("Corvane"));
    QCOMPARE(window.size(), QSize(600, 420));
    QCOMPARE(window.minimumSize(), QSize(600, 420));
    QVERIFY(login());
    // QTRY because the initial focus is given after the window appears, not at construction.
    QTRY_VERIFY(field("userNameField")->lineEdit()->hasFocus());
    QVERIFY(field("passwordField")->lineEdit()->echoMode() == QLineEdit::Password);
  }

  // Pressing the button with both fields empty must mark both fields, send nothing and open no
  // dialog.
  void emptyFieldsShowRequiredMessageAndSendNothing() {
    ScriptedHttpServer server;
    startShell(server.address());
    QTest::mouseClick(m_shell->window().findChild<QPushButton *>(QStringLiteral("loginButton")),
                      Qt::LeftButton);
    QCOMPARE(field("userNameField")->errorText(), kRequired);
    QCOMPARE(field("passwordField")->errorText(), kRequired);
    // Gives a request time to reach the server, if one were wrongly sent, before the request list
    // is checked.
    QTest::qWait(100);
    QVERIFY(server.requests().isEmpty());
    QVERIFY(!ModalOverlay::topmost(&m_shell->window()));
    // Typing does not validate; only the next attempt does.
    type("userNameField", QStringLiteral("x"));
    // The error stays after typing, because only a new attempt re-runs the validation.
    QCOMPARE(field("userNameField")->errorText(), kRequired);
  }

  void enterMovesFromUserNameToPasswordAndThenLogsIn() {
    ScriptedHttpServer server;
    // A 401 is queued so the single login request gets an answer. This test only counts requests.
    server.enqueue(ScriptedHttpServer::Response::json(
        401, QJsonObject{
                 {QStringLiteral("description"), QStringLiteral("wrong username or password.")}}));
    startShell(server.address());
    type("userNameField", QStringLiteral("maria"));
    QTest::keyClick(field("userNameField")->lineEdit(), Qt::Key_Return);
    // Checked without QTRY: pressing Return in the user name moves the focus at once.
    QVERIFY(field("passwordField")->lineEdit()->hasFocus());
    QTest::keyClicks(field("passwordField")->lineEdit(), QStringLiteral("pw"));
    submit();
    // QTRY because the request reaches the server asynchronously.
    QTRY_COMPARE(server.requests().size(), 1);
  }

  // Only the exact lowercase string "admin" makes an administrator. Other letter cases, a trailing
  // space, another role and a missing role key all give false.
  void roleDecidesAdminExactly_data() {
    QTest::addColumn<QJsonValue>("role");
    QTest::addColumn<bool>("isAdmin");
    QTest::newRow("admin") << QJsonValue(QStringLiteral("admin")) << true;
    QTest::newRow("Admin") << QJsonValue(QStringLiteral("Admin")) << false;
    QTest::newRow("ADMIN") << QJsonValue(QStringLiteral("ADMIN")) << false;
    QTest::newRow("admin with space") << QJsonValue(QStringLiteral("admin ")) << false;
    QTest::newRow("user") << QJsonValue(QStringLiteral("user")) << false;
    QTest::newRow("no role") << QJsonValue(QJsonValue::Undefined) << false;
  }
  void roleDecidesAdminExactly() {
    QFETCH(QJsonValue, role);
    QFETCH(bool, isAdmin);
    ScriptedHttpServer server;
    server.enqueue(ScriptedHttpServer::Response::json(200, loginReply(role)));
    startShell(server.address());
    // Leading and trailing spaces test that the user name is neither trimmed when sent nor trimmed
    // when stored.
    type("userNameField", QStringLiteral("  maria "));
    type("passwordField", QStringLiteral("pw"));
    submit();
    QTRY_VERIFY(qobject_cast<Home *>(m_shell->router().currentScreen()));
    const GlobalVars &session = m_shell->globalVars();
    QVERIFY(session.isLoggedIn);
    QCOMPARE(session.isAdmin, isAdmin);
    // The user name is sent and kept exactly as typed, spaces included.
    QCOMPARE(session.loggedUserName, QStringLiteral("  maria "));
    QCOMPARE(session.loggedUserOffice, QStringLiteral("Σάμος"));
    // The body of the first recorded request is parsed as JSON to read the username that was
    // actually sent.
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().first().body).object();
    QCOMPARE(sent.value(QStringLiteral("username")).toString(), QStringLiteral("  maria "));
    auto *home = qobject_cast<Home *>(m_shell->router().currentScreen());
    // Administrators get one more navigation tile than other users: 3 against 2.
    QCOMPARE(home->navigationTiles().size(), isAdmin ? 3 : 2);
  }

  // A 200 reply with a token and the admin role but no office key must still fail. It opens the
  // failure dialog, keeps the login screen and leaves both session flags false.
  void replyWithoutOfficeIsAFailure() {
    ScriptedHttpServer server;
    server.enqueue(ScriptedHttpServer::Response::json(
        200, loginReply(QStringLiteral("admin"), /*withOffice=*/false)));
    startShell(server.address());
    type("userNameField", QStringLiteral("maria"));
    type("passwordField", QStringLiteral("pw"));
    submit();
    QTRY_COMPARE(topDialogText("dialogTitle"), QStringLiteral("Αποτυχία σύνδεσης"));
    QVERIFY(!topDialogText("dialogMessage").isEmpty());
    QVERIFY(login());
    QVERIFY(!m_shell->globalVars().isLoggedIn);
    QVERIFY(!m_shell->globalVars().isAdmin);
  }

  void realServerRejectsWrongPasswordThenAcceptsTheRightOne() {
    // A real server is slower than the scripted one, hence the 15-second timeouts below. The user
    // must be added before start().
    ReferenceServer server;
    QVERIFY2(server.addUser(QStringLiteral("maria"), QStringLiteral("s3cret pass"),
                            QStringLiteral("Μαρία"), QStringLiteral("Παππά"),
                            QStringLiteral("Χίος"), QStringLiteral("user")),
             qPrintable(server.errorString()));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    startShell(server.address());

    type("userNameField", QStringLiteral("maria"));
    type("passwordField", QStringLiteral("wrong"));
    submit();
    QTRY_COMPARE_WITH_TIMEOUT(topDialogText("dialogMessage"),
                              QStringLiteral("Λάθος όνομα ή κωδικός χρήστη"), 15000);
    QCOMPARE(topDialogText("dialogTitle"), QStringLiteral("Αποτυχία σύνδεσης"));
    // Only the error dialog is left: the loading dialog was closed first.
    QCOMPARE(ModalOverlay::openOverlays(&m_shell->window()).size(), 1);
    // A rejected attempt must not leave a token in the session.
    QVERIFY(m_shell->globalVars().token.isEmpty());

    // "ΟΚ" closes it; the focus goes to the user name and the texts stay.
    ModalOverlay::topmost(&m_shell->window())
        ->findChild<QPushButton *>(QStringLiteral("okButton"))
        ->click();
    QTRY_VERIFY(!ModalOverlay::topmost(&m_shell->window()));
    QTRY_VERIFY(field("userNameField")->lineEdit()->hasFocus());
    QCOMPARE(field("userNameField")->text(), QStringLiteral("maria"));
    QCOMPARE(field("passwordField")->text(), QStringLiteral("wrong"));

    // Cleared first, because type() appends and would otherwise produce "wrongs3cret pass".
    field("passwordField")->lineEdit()->clear();
    type("passwordField", QStringLiteral("s3cret pass"));
    submit();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(m_shell->router().currentScreen()), 15000);
    // The second attempt uses the right password, so the session now holds a token, the office
    // stored for the user, and no admin flag for the role "user".
    QVERIFY(!m_shell->globalVars().token.isEmpty());
    QCOMPARE(m_shell->globalVars().loggedUserOffice, QStringLiteral("Χίος"));
    QVERIFY(!m_shell->globalVars().isAdmin);
    QVERIFY(ModalOverlay::openOverlays(&m_shell->window()).isEmpty());
    // Enlarged and maximised; the minimum is unchanged.
    QVERIFY(m_shell->window().windowState() & Qt::WindowMaximized);
    QCOMPARE(m_shell->window().minimumSize(), QSize(600, 420));
    // The login screen is gone for good.
    QTRY_VERIFY(m_shell->window().findChildren<Login *>().isEmpty());
    // Report tracking opens on its first tab.
    auto *home = qobject_cast<Home *>(m_shell->router().currentScreen());
    QCOMPARE(home->selectedModule(), QStringLiteral("reportTracking"));
    QCOMPARE(qobject_cast<LandingScreen *>(home->landingScreen())->currentIndex(), 0);
  }

  // Pictures for a person to look at; written beside the test binary.
  void screenshots() {
    // The held request keeps the loading dialog open long enough to be photographed. answerHeld
    // later releases it with a 401.
    ScriptedHttpServer server;
    server.enqueue(ScriptedHttpServer::Response::neverAnswer());
    startShell(server.address());
    // Each grab is saved in the current directory under the given name and returns whether the
    // save succeeded.
    const auto save = [this](const char *name) {
      return m_shell->window().grab().save(QDir::current().filePath(QLatin1String(name)));
    };
    QVERIFY(save("login.png"));
    // Submitting with empty fields produces the required-field messages for the second picture.
    submit();
    QVERIFY(save("login_required.png"));
    type("userNameField", QStringLiteral("maria"));
    type("passwordField", QStringLiteral("pw"));
    submit();
    QTRY_COMPARE(topDialogText("dialogMessage"), QStringLiteral("Γίνεται σύνδεση..."));
    // answerHeld is only called once the request has reached the server, so there is a request to
    // answer.
    QTRY_COMPARE(server.requests().size(), 1);
    QVERIFY(save("login_loading.png"));
    QVERIFY(server.answerHeld(ScriptedHttpServer::Response::json(
        401, QJsonObject{
                 {QStringLiteral("description"), QStringLiteral("wrong username or password.")}})));
    QTRY_COMPARE(topDialogText("dialogTitle"), QStringLiteral("Αποτυχία σύνδεσης"));
    QVERIFY(save("login_error.png"));
  }
};

QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"

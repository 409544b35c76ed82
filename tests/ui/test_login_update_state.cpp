/*
 * Tests the update check shown on the login screen: the state line, its retry button, the loading
 * dialog while an archive downloads, and the handover once a signed release is installed.
 * initTestCase starts one HttpsPublisher for every test, trusts it in this process, generates a
 * key pair, and publishes a zip of random bytes together with its signature. Each test then
 * publishes a new version document and builds an AppShell with the public key, a temporary
 * installation folder, and Updater hooks that only count how often the program would end. cleanup
 * destroys the shell, deletes the downloaded folder and resets that count, so every test starts
 * from the same installation.
 */
#include "core/update_signature.h"
#include "network/qt_transport.h"
#include "support/api_test_support.h"
#include "support/https_publisher.h"
#include "support/scripted_http_server.h"
#include "support/zip_builder.h"
#include "ui/app_shell.h"
#include "ui/dialogs/loading_dialog.h"
#include "ui/screens/home.h"
#include "ui/screens/login.h"
#include "ui/templates/cm_text_field.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The four state-line texts are compared verbatim with what the screen shows.
const QString kChecking = u"Γίνεται έλεγχος ενημερώσεων..."_s;
const QString kLatest = u"Έχετε την τελευταία έκδοση"_s;
const QString kFailed = u"Αποτυχία ελέγχου νέων ενημερώσεων"_s;
const QString kDownloading = u"Γίνεται λήψη νέας ενημέρωσης..."_s;
}  // namespace

// The update check's state line at the bottom of the login screen, its retry
// button, and the loading dialog while an update downloads.
class TestLoginUpdateState : public QObject {
  Q_OBJECT

 private:
  // Started once in initTestCase and shared by every test. Each document it serves keeps its own
  // name.
  HttpsPublisher m_publisher;
  // Generated once. The public half goes to every shell as hex, and the secret half signs the
  // archive.
  UpdateSignature::KeyPair m_keys;
  QtTransport m_transport;  // outlives the shell
  // Shared across tests. cleanup clears only its "downloaded" folder, so any other file a test
  // creates there must be removed by that test.
  QTemporaryDir m_installation;
  std::unique_ptr<AppShell> m_shell;
  // Incremented by the end hook. Only signedReleaseEndsTheProgram expects 1; the other tests
  // expect 0.
  int m_ended = 0;
  // Numbers each published document, so a test never reads a document left by an earlier test.
  int m_documents = 0;

  // Publishes `document` and starts the program against it.
  // `versionAddress` empty: the document's address at the publisher.
  void startShell(const QByteArray &document, AppSettings settings,
                  const QString &versionAddress = {}) {
    // Pre-incremented, so the first document is "version-1.json", the second "version-2.json", and
    // so on.
    const QString name = u"version-%1.json"_s.arg(++m_documents);
    QVERIFY(m_publisher.publish(name, document));
    settings.versionDocumentAddress = versionAddress.isEmpty() ? m_publisher.url(name) : versionAddress;
    settings.updatePublicKey = QString::fromLatin1(m_keys.publicKey.toHex());
    // The first hook returns true for any two strings it receives. The second hook only counts, so
    // no real handover takes place.
    m_shell = std::make_unique<AppShell>(settings, &m_transport, m_installation.path(),
                                         Updater::Hooks{[](const QString &, const QString &) {
                                                          return true;
                                                        },
                                                        [this] { ++m_ended; }});
    m_shell->start();
    QVERIFY(QTest::qWaitForWindowExposed(&m_shell->window()));
  }
  // Offline means the connectivity probe is pointed at a host that cannot be resolved, so the
  // check fails before the document is fetched.
  AppSettings settings(bool online = true) const {
    // These tests never log in, so the API address may refuse connections.
    AppSettings s = testSettings(ScriptedHttpServer::refusingAddress());
    if (!online) s.connectivityProbeHost = unresolvableHost;
    return s;
  }
  // Empty when the label is missing, so a missing label makes the text comparisons fail rather
  // than crash.
  QString stateText() const {
    auto *label = m_shell->window().findChild<QLabel *>(u"updateStateText"_s);
    return label ? label->text() : QString();
  }
  QToolButton *retryButton() const {
    return m_shell->window().findChild<QToolButton *>(u"updateRetryButton"_s);
  }
  bool save(const char *name) {
    return m_shell->window().grab().save(QDir::current().filePath(QLatin1String(name)));
  }

 private Q_SLOTS:
  void initTestCase() {
    Theme::apply(*qApp);
    QVERIFY2(m_publisher.start(), qPrintable(m_publisher.errorString()));
    QVERIFY(m_publisher.trustInThisProcess());
    m_keys = UpdateSignature::generateKeyPair();
    // A release of a few megabytes that does not compress, so that its
    // download takes several steps.
    QByteArray program(4 << 20, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run. 4 << 20 is 4,194,304 bytes, which is
    // exactly 1,048,576 quint32 words for fillRange to fill.
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32 *>(program.data()), program.size() / 4);
    const QString archive = QDir(m_publisher.folder()).filePath(u"update.zip"_s);
    // Octal 0100755 marks the entry as an executable regular file, which
    // signedReleaseEndsTheProgram checks after extraction.
    QVERIFY(writeZip(archive, {{u"Release/brisolde"_s, program, 0100755}}));
    // The signature covers the archive file as written and is published beside it with a ".sig"
    // suffix.
    const auto signature = UpdateSignature::signFile(archive, m_keys.secretKey);
    QVERIFY(signature);
    QVERIFY(m_publisher.publish(u"update.zip.sig"_s, *signature));
  }
  void cleanup() {
    m_shell.reset();
    QDir(m_installation.filePath(u"downloaded"_s)).removeRecursively();
    m_ended = 0;
  }

  void outcomes_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("text");
    // An unchanged version gives the "latest" text. A misspelt key, a numeric version, or no
    // network gives the failure text, even when the document itself is valid.
    QTest::newRow("same version") << QByteArray(R"({"version": "15062022"})") << true << kLatest;
    QTest::newRow("no version") << QByteArray(R"({"versio": "15062022"})") << true << kFailed;
    QTest::newRow("version is a number") << QByteArray(R"({"version": 15062022})") << true
                                         << kFailed;
    QTest::newRow("no network") << QByteArray(R"({"version": "15062022"})") << false << kFailed;
  }
  void outcomes() {
    QFETCH(QByteArray, document);
    QFETCH(bool, online);
    QFETCH(QString, text);
    startShell(document, settings(online));
    // Checked without QTRY: the checking text is already set when the screen is built.
    QCOMPARE(stateText(), kChecking);  // as soon as the screen is made
    QVERIFY(retryButton()->isHidden());
    QTRY_COMPARE(stateText(), text);
    QCOMPARE(retryButton()->isVisible(), text == kFailed);
    if (text == kFailed) QCOMPARE(retryButton()->toolTip(), u"Προσπαθήστε ξανά"_s);
    QVERIFY(!ModalOverlay::topmost(&m_shell->window()));
    // None of these outcomes may start a download.
    QVERIFY(!QFileInfo::exists(m_installation.filePath(u"downloaded"_s)));
    // The retry button keeps its place when hidden: the text never moves.
    const int textX = m_shell->window().findChild<QLabel *>(u"updateStateText"_s)->x();
    // The label sits at least one button width from the left edge whether or not the button is
    // visible.
    QVERIFY(textX >= retryButton()->width());
  }

  void retryStartsAgain() {
    startShell(R"({"version": "15062022"})", settings(false));
    QTRY_COMPARE(stateText(), kFailed);
    QVERIFY(save("login_update_failed.png"));
    // The click resets the state at once: the checking text returns and the button hides before
    // the new check fails again.
    QTest::mouseClick(retryButton(), Qt::LeftButton);
    QCOMPARE(stateText(), kChecking);
    QVERIFY(retryButton()->isHidden());
    QTRY_COMPARE(stateText(), kFailed);
    QVERIFY(retryButton()->isVisible());
  }

  // A check that hangs (a publisher that never answers) leaves the form usable.
  void loginWhileTheCheckRuns() {
    // Accepts connections but never answers, so the version check hangs for as long as this test
    // runs.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    ScriptedHttpServer server;
    server.enqueue(ScriptedHttpServer::Response::json(
        200, QJsonObject{{u"jwt_token"_s, u"t"_s}, {u"office"_s, u"Σάμος"_s}, {u"role"_s, u"user"_s}}));
    AppSettings s = testSettings(server.address());
    // The published "{}" is never read, because the version address is replaced by the silent
    // server's HTTPS address.
    startShell("{}", s, u"https://127.0.0.1:%1/version.json"_s.arg(silent.serverPort()));
    // Waits until the check has actually connected, so the login below really happens while the
    // check is pending.
    QTRY_VERIFY(silent.hasPendingConnections() || silent.waitForNewConnection(0));
    QCOMPARE(stateText(), kChecking);
    QVERIFY(save("login_update_checking.png"));
    auto *user = m_shell->window().findChild<CmTextField *>(u"userNameField"_s)->lineEdit();
    auto *password = m_shell->window().findChild<CmTextField *>(u"passwordField"_s)->lineEdit();
    user->setFocus();
    QTest::keyClicks(user, u"maria"_s);
    password->setFocus();
    QTest::keyClicks(password, u"pw"_s);
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_VERIFY(qobject_cast<Home *>(m_shell->router().currentScreen()));
    // Reaching Home must not end the program while the check is still pending.
    QCOMPARE(m_ended, 0);
  }

  // Another version: the loading dialog covers the form and shows progress.
  void downloadShowsProgress() {
    AppSettings s = settings();
    s.requestTimeoutMs = 60000;  // the stalled transfer must not time out meanwhile
    // The "stall/" path makes the publisher send half of the archive and then wait, as the comment
    // below says.
    s.updateArchiveAddress = m_publisher.url(u"stall/update.zip"_s);
    startShell(R"({"version": "20072023"})", s);
    // Compares a bool because QTRY_COMPARE cannot be given a pointer and nullptr.
    QTRY_COMPARE(ModalOverlay::topmost(&m_shell->window()) != nullptr, true);
    auto *dialog = qobject_cast<LoadingDialog *>(ModalOverlay::topmost(&m_shell->window()));
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel *>(u"dialogMessage"_s)->text(), kDownloading);
    // The publisher sends half of the archive, then waits.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QProgressBar *>(u"loadingProgress"_s), 10000);
    auto *bar = dialog->findChild<QProgressBar *>(u"loadingProgress"_s);
    // Half of the archive gives about 50 percent. The range 49 to 50 allows for rounding and for
    // the archive's headers.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 49 && bar->value() <= 50, 10000);
    QVERIFY(bar->isVisible());
    QVERIFY(dialog->findChild<QLabel *>(u"loadingProgressText"_s)->text().contains(u"/"_s));
    // The state line keeps the checking text for the whole download.
    QCOMPARE(stateText(), kChecking);
    QVERIFY(save("login_update_download.png"));
  }

  // A failed download closes the dialog and says so on the state line.
  void failedDownloadClosesTheDialog() {
    AppSettings s = settings();
    // The "truncated/" path serves an incomplete archive, so the download fails.
    s.updateArchiveAddress = m_publisher.url(u"truncated/update.zip"_s);
    startShell(R"({"version": "20072023"})", s);
    QTRY_COMPARE(stateText(), kFailed);
    QVERIFY(!ModalOverlay::topmost(&m_shell->window()));
    QVERIFY(retryButton()->isVisible());
    QCOMPARE(m_ended, 0);
  }

  // A signed release is installed: the program hands over and ends.
  void signedReleaseEndsTheProgram() {
    AppSettings s = settings();
    s.updateArchiveAddress = m_publisher.url(u"update.zip"_s);
    // Any version other than the running one starts a download, and here the archive is the signed
    // one.
    startShell(R"({"version": "01012020"})", s);
    // Allows time to download the four-megabyte archive, check its signature and extract it before
    // the end hook runs.
    QTRY_COMPARE_WITH_TIMEOUT(m_ended, 1, 20000);
    // The marker is removed here because cleanup deletes only the downloaded folder.
    QVERIFY(QFileInfo::exists(m_installation.filePath(u"assets/generated/updating"_s)));
    QVERIFY(QFileInfo(m_installation.filePath(u"downloaded/Release/brisolde"_s)).isExecutable());
    QFile::remove(m_installation.filePath(u"assets/generated/updating"_s));
  }

  // The dialog's progress, alone: a bar when the size is known, bytes when not.
  void loadingDialogProgress() {
    // A plain window with no shell: only the dialog's own progress display is tested.
    QWidget window;
    window.resize(600, 420);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    LoadingDialog *dialog = showLoadingDialog(&window, kDownloading);
    // 25 << 20 bytes of 100 << 20 is 26,214,400 of 104,857,600, which is 25 percent.
    dialog->setProgress(25 << 20, 100 << 20);
    auto *bar = dialog->findChild<QProgressBar *>(u"loadingProgress"_s);
    QVERIFY(bar);
    QCOMPARE(bar->value(), 25);
    QVERIFY(bar->text().contains(u"25"_s));
    // A total of -1 means the size is unknown. The bar hides and a byte count is shown instead,
    // written as "3,5" or "3.5" depending on the locale's decimal separator.
    dialog->setProgress(3'500'000, -1);
    QVERIFY(bar->isHidden());
    const QString received = dialog->findChild<QLabel *>(u"loadingProgressText"_s)->text();
    QVERIFY2(received.contains(u"3,5"_s) || received.contains(u"3.5"_s), qPrintable(received));
    QVERIFY(window.grab().save(QDir::current().filePath(u"loading_dialog_bytes.png"_s)));
    // Closes the overlay before the local window goes out of scope.
    ModalOverlay::closeAll(&window);
  }
};

QTEST_MAIN(TestLoginUpdateState)
#include "test_login_update_state.moc"

/*
 * Tests UpdateChecker end to end against a local HTTPS publisher. Each case publishes a version
 * document, builds an ApiClient and an Updater over one QtTransport, and starts a check. The
 * check's state callbacks, download observer events and Updater hooks are all collected into a
 * Run. initTestCase writes a signed archive once, so the cases whose version differs reach a real
 * install; there the start hook records the program path instead of launching it. Further cases
 * check that a failed check can be run again, that a plain http address is refused, and the fixed
 * texts of each state.
 */
#include "core/services/api_client.h"
#include "core/services/update_checker.h"
#include "core/update_signature.h"
#include "core/updater.h"
#include "network/qt_transport.h"

#include "support/api_test_support.h"
#include "support/https_publisher.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The running program's version as handed to UpdateChecker. A document whose version string equals
// it exactly yields UpToDate, while any other string, older or newer, starts a download, as the
// rows below expect.
const QString kOwnVersion = u"15062022"_s;

// Collects what one check reports. A check that starts a download reports only Checking and then
// finishes through the Updater's end hook instead of a second state, so the wait accepts either.
struct Run {
  QList<UpdateState> states;
  QStringList events;  // "started", "ended" of the download
  QStringList programsStarted;
  // Count of calls to the Updater's end hook; 1 marks a completed install.
  int ended = 0;
};
}  // namespace

// The update check at the login screen: the version document's outcomes,
// and the download it starts when another version is published.
class TestUpdateChecker : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Starts the publisher once for all cases and has this process accept its certificate, so
  // QtTransport's HTTPS requests to it can succeed.
  void initTestCase() {
    QVERIFY2(m_publisher.start(), qPrintable(m_publisher.errorString()));
    QVERIFY(m_publisher.trustInThisProcess());
    m_keys = UpdateSignature::generateKeyPair();
    // A signed release, for the cases that install.
    const QString archive = QDir(m_publisher.folder()).filePath(u"update.zip"_s);
    // A single executable entry (regular file, mode rwxr-xr-x) under Release/, which an install
    // then starts as downloaded/Release/brisolde.
    QVERIFY(writeZip(archive, {{u"Release/brisolde"_s, "new program", 0100755}}));
    // Signed with the secret key whose public half each case puts in settings.updatePublicKey,
    // then published as update.zip.sig beside the archive.
    const auto signature = UpdateSignature::signFile(archive, m_keys.secretKey);
    QVERIFY(signature);
    QVERIFY(m_publisher.publish(u"update.zip.sig"_s, *signature));
  }

  void versionDocument_data() {
    QTest::addColumn<QByteArray>("document");  // empty: not published (404)
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("archive");       // published name of the archive
    QTest::addColumn<QList<UpdateState>>("states");
    QTest::addColumn<QStringList>("events");
    // installs: whether the run ends in the Updater's end hook after starting the downloaded
    // program.
    QTest::addColumn<bool>("installs");
    using S = UpdateState;
    const QStringList none;
    // A download that is attempted and fails still reports both observer events, while the state
    // list ends in Failed.
    const QStringList failedDownload{u"started"_s, u"ended"_s};
    // A matching version string ends the check in UpToDate; extra keys such as notes are ignored.
    QTest::newRow("same version") << QByteArray(R"({"version": "15062022", "notes": "x"})")
                                  << true << u"update.zip"_s
                                  << QList<S>{S::Checking, S::UpToDate} << none << false;
    // For a different version only Checking is reported: control passes to the download, and the
    // run ends in the end hook.
    QTest::newRow("newer version") << QByteArray(R"({"version": "20072023"})") << true
                                   << u"update.zip"_s << QList<S>{S::Checking} << QStringList{u"started"_s}
                                   << true;
    // An older version installs too, because the check compares for equality, not order.
    QTest::newRow("older version") << QByteArray(R"({"version": "01012020"})") << true
                                   << u"update.zip"_s << QList<S>{S::Checking} << QStringList{u"started"_s}
                                   << true;
    // The version must be a string under the key version in a JSON object; each malformed shape
    // here fails the check with no download.
    QTest::newRow("no version key") << QByteArray(R"({"release": "15062022"})") << true
                                    << u"update.zip"_s << QList<S>{S::Checking, S::Failed} << none
                                    << false;
    QTest::newRow("version is a number") << QByteArray(R"({"version": 15062022})") << true
                                         << u"update.zip"_s << QList<S>{S::Checking, S::Failed}
                                         << none << false;
    QTest::newRow("not an object") << QByteArray(R"(["15062022"])") << true << u"update.zip"_s
                                   << QList<S>{S::Checking, S::Failed} << none << false;
    QTest::newRow("not JSON") << QByteArray("<html>") << true << u"update.zip"_s
                              << QList<S>{S::Checking, S::Failed} << none << false;
    // An empty document means nothing is published under this row's name, so the request is
    // answered with 404.
    QTest::newRow("not published") << QByteArray() << true << u"update.zip"_s
                                   << QList<S>{S::Checking, S::Failed} << none << false;
    // An unresolvable probe host stands for no network; the check fails without any download
    // although the document announces another version.
    QTest::newRow("no network") << QByteArray(R"({"version": "20072023"})") << false
                                << u"update.zip"_s << QList<S>{S::Checking, S::Failed} << none
                                << false;
    // absent.zip is not published, so the download starts and ends but fails; it still leaves the
    // downloaded folder behind.
    QTest::newRow("download fails") << QByteArray(R"({"version": "20072023"})") << true
                                    << u"absent.zip"_s << QList<S>{S::Checking, S::Failed}
                                    << failedDownload << false;
  }
  void versionDocument() {
    QFETCH(QByteArray, document);
    QFETCH(bool, online);
    QFETCH(QString, archive);
    QFETCH(QList<UpdateState>, states);
    QFETCH(QStringList, events);
    QFETCH(bool, installs);

    // Each row gets its own document name, so a document published by an earlier row cannot answer
    // a row that publishes none.
    const QString name = u"version-%1.json"_s.arg(++m_counter);
    if (!document.isEmpty()) QVERIFY(m_publisher.publish(name, document));
    AppSettings settings = testSettings(u"127.0.0.1:1"_s);
    if (!online) settings.connectivityProbeHost = unresolvableHost;
    settings.versionDocumentAddress = m_publisher.url(name);
    settings.updateArchiveAddress = m_publisher.url(archive);
    // The public key goes in as hex text and matches the pair that signed the archive.
    settings.updatePublicKey = QString::fromLatin1(m_keys.publicKey.toHex());

    QTemporaryDir installation;
    Run run;
    QtTransport transport;
    ApiClient api(&transport, settings);
    // The hooks stand in for launching and ending: the first records the program path relative to
    // the installation and reports success, the second counts ends.
    Updater updater(&transport, settings, installation.path(),
                    {[&](const QString &program, const QString &) {
                       run.programsStarted.append(QDir(installation.path()).relativeFilePath(program));
                       return true;
                     },
                     [&] { ++run.ended; }});
    UpdateChecker checker(api, updater, kOwnVersion);
    QObject screen;
    // The middle member is left empty; only the download's start and end are recorded.
    UpdateChecker::Observer observer{[&] { run.events.append(u"started"_s); },
                                     {},
                                     [&] { run.events.append(u"ended"_s); }};
    checker.checkForUpdates(&screen, observer, [&](UpdateState s) { run.states.append(s); });
    // Waits up to 20 s for either a second state or the end hook, the two ways a check finishes.
    QTRY_VERIFY_WITH_TIMEOUT(run.states.size() == 2 || run.ended > 0, 20000);

    QCOMPARE(run.states, states);
    QCOMPARE(run.events, events);
    QCOMPARE(run.ended, installs ? 1 : 0);
    QCOMPARE(run.programsStarted,
             installs ? QStringList{u"downloaded/Release/brisolde"_s} : QStringList());
    // Only a download leaves anything behind.
    QCOMPARE(QFileInfo::exists(installation.filePath(u"downloaded"_s)), !events.isEmpty());
  }

  // After a failed check a new run starts from "checking" again.
  void retryRunsTheWholeCheckAgain() {
    AppSettings settings = testSettings(u"127.0.0.1:1"_s);
    settings.connectivityProbeHost = unresolvableHost;
    // same.json holds kOwnVersion, so a check that gets through ends in UpToDate.
    QVERIFY(m_publisher.publish(u"same.json"_s, R"({"version": "15062022"})"));
    settings.versionDocumentAddress = m_publisher.url(u"same.json"_s);
    QTemporaryDir installation;
    QtTransport transport;
    ApiClient offline(&transport, settings);
    // offline was built from the settings before this change, so only online can pass the
    // connectivity probe; both checkers share one transport and one Updater.
    settings.connectivityProbeHost = u"localhost"_s;
    ApiClient online(&transport, settings);
    Updater updater(&transport, settings, installation.path());
    QObject screen;
    QList<UpdateState> states;

    UpdateChecker first(offline, updater, kOwnVersion);
    first.checkForUpdates(&screen, {}, [&](UpdateState s) { states.append(s); });
    QTRY_COMPARE(states, (QList<UpdateState>{UpdateState::Checking, UpdateState::Failed}));
    UpdateChecker second(online, updater, kOwnVersion);
    second.checkForUpdates(&screen, {}, [&](UpdateState s) { states.append(s); });
    // The second checker again reports Checking first, so the earlier failure leaves no state
    // behind in the shared Updater.
    QTRY_COMPARE(states, (QList<UpdateState>{UpdateState::Checking, UpdateState::Failed,
                                             UpdateState::Checking, UpdateState::UpToDate}));
  }

  void plainHttpIsRefused() {
    AppSettings settings = testSettings(u"127.0.0.1:1"_s);
    QVERIFY(m_publisher.publish(u"same2.json"_s, R"({"version": "15062022"})"));
    // Only the scheme of a working publisher URL changes, so the refusal below comes from the
    // scheme alone.
    settings.versionDocumentAddress = m_publisher.url(u"same2.json"_s).replace(u"https:"_s, u"http:"_s);
    QTemporaryDir installation;
    QtTransport transport;
    ApiClient api(&transport, settings);
    Updater updater(&transport, settings, installation.path());
    UpdateChecker checker(api, updater, kOwnVersion);
    QObject screen;
    std::optional<UpdateChecker::Result> result;
    // checkForUpdate reports a Result whose error holds the message text, unlike the state
    // callback of checkForUpdates.
    checker.checkForUpdate(&screen, {}, [&](const UpdateChecker::Result &r) { result = r; });
    QTRY_VERIFY(result);
    QVERIFY(result->error);
    QVERIFY2(result->error->contains(u"not an https address"_s), qPrintable(*result->error));
  }

  // The user-visible text of each state is fixed exactly.
  void stateTexts() {
    QCOMPARE(updateStateText(UpdateState::Checking), u"Γίνεται έλεγχος ενημερώσεων..."_s);
    QCOMPARE(updateStateText(UpdateState::UpToDate), u"Έχετε την τελευταία έκδοση"_s);
    QCOMPARE(updateStateText(UpdateState::Failed), u"Αποτυχία ελέγχου νέων ενημερώσεων"_s);
  }

 private:
  // Serves files from its folder over HTTPS for every case; started once in initTestCase.
  HttpsPublisher m_publisher;
  UpdateSignature::KeyPair m_keys;
  // Numbers the version documents across rows so that no two rows share a name.
  int m_counter = 0;
};

QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "test_update_checker.moc"

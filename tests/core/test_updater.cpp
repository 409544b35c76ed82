/*
 * Tests Updater's install path against a local HTTPS publisher. startUpdate downloads an archive
 * and its detached .sig and checks the signature with the configured public key. It then unpacks
 * under downloaded/, leaves the marker assets/generated/updating and starts the new program. On a
 * later start, checkForPendingUpdate or finishPendingFiles copy downloaded/tmp/Release over the
 * installation. recordingHooks stands in for starting and ending the process, logging each request
 * into a shared HookRecord. Every case works in its own QTemporaryDir, and failing cases confirm
 * nothing outside downloaded/ changed. copyDirectory and installationFolderFor are called
 * directly.
 */
#include "core/services/save_data_to_file.h"
#include "core/update_signature.h"
#include "core/updater.h"
#include "network/qt_transport.h"

#include "support/https_publisher.h"
#include "support/folder_contents.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Lets QTest data columns hold a QList<ZipEntry>.
Q_DECLARE_METATYPE(QList<ZipEntry>)

namespace {
// What the installer asked of the process.
struct HookRecord {
  QStringList started;  // "program in folder"
  int ended = 0;
};

// The record is held by shared_ptr, so it stays alive while the Updater holds copies of the hooks
// and the test can read it afterwards; the start hook reports success as if the program had
// started.
Updater::Hooks recordingHooks(const std::shared_ptr<HookRecord> &record) {
  return {[record](const QString &program, const QString &folder) {
            record->started.append(program + u" in "_s + folder);
            return true;
          },
          [record] { ++record->ended; }};
}


// Creates missing parent folders first; succeeds only when the file opens and every byte is
// written, replacing any old content.
bool writeFile(const QString &path, const QByteArray &content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// A release with an explicit Release/ folder entry, an executable program and a plain resource
// file; rows reuse these entries to vary one thing at a time.
const QList<ZipEntry> kGoodRelease{{u"Release/"_s, {}, {}},
                                   {u"Release/brisolde"_s, "new program", 0100755},
                                   {u"Release/resources/theme.txt"_s, "new theme", 0100644}};
}  // namespace

// The installer's download, signature check and unpacking from a local
// HTTPS publisher, the hand-over between the program runs, and the copy.
class TestUpdater : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_publisher.start(), qPrintable(m_publisher.errorString()));
    QVERIFY(m_publisher.trustInThisProcess());
    m_keys = UpdateSignature::generateKeyPair();
    // Checks the generated key length against the expected size, so a key format mismatch fails
    // here rather than as signature failures later.
    QCOMPARE(m_keys.publicKey.size(), UpdateSignature::publicKeyBytes);
  }

  // What comes from the publisher, and how each case ends.
  void startUpdate_data() {
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("archivePath");  // published path of the archive
    QTest::addColumn<QString>("signing");      // "good", "tampered", "wrong key", "none", "short"
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("reason");       // empty: installs
    QTest::newRow("signed release") << kGoodRelease << u"r1/update.zip"_s << u"good"_s << true
                                    << QString();
    // tampered flips one bit of the archive after signing, so the signature no longer matches the
    // data.
    QTest::newRow("one byte changed") << kGoodRelease << u"r2/update.zip"_s << u"tampered"_s
                                      << true << u"does not match"_s;
    // wrong key signs with a fresh key pair while the settings carry the public key of m_keys.
    QTest::newRow("signed by another key") << kGoodRelease << u"r3/update.zip"_s
                                           << u"wrong key"_s << true << u"does not match"_s;
    // none publishes no .sig file, so fetching the signature gets a 404.
    QTest::newRow("no signature") << kGoodRelease << u"r4/update.zip"_s << u"none"_s << true
                                  << u"signature failed with status 404"_s;
    // short keeps only the first 32 bytes of the signature; the message reports the length it
    // received.
    QTest::newRow("signature cut short") << kGoodRelease << u"r5/update.zip"_s << u"short"_s
                                         << true << u"signature has 32 bytes"_s;
    // An entry that climbs out with ../ is refused by name, and the check at the end confirms no
    // escaped.txt appeared beside the installation.
    QTest::newRow("zip-slip entry")
        << QList<ZipEntry>{kGoodRelease[1], {u"Release/../../../escaped.txt"_s, "x", {}}}
        << u"r6/update.zip"_s << u"good"_s << true << u".."_s;
    // Every entry must lie under Release/; a program at the archive root fails.
    QTest::newRow("no Release folder")
        << QList<ZipEntry>{{u"brisolde"_s, "program", 0100755}} << u"r7/update.zip"_s
        << u"good"_s << true << u"outside the folder Release/"_s;
    // The URL keeps the truncated/ prefix while the file is stored without it, and the download
    // must fail.
    QTest::newRow("download cut short") << kGoodRelease << u"truncated/r8/update.zip"_s
                                        << u"good"_s << true << u"the update archive failed"_s;
    // The archive is stored as update.zip but requested as absent.zip, so that request gets a 404.
    QTest::newRow("archive missing") << kGoodRelease << u"r9/absent.zip"_s << u"good"_s << true
                                     << u"status 404"_s;
    QTest::newRow("plain http address") << kGoodRelease << u"r10/update.zip"_s << u"good"_s
                                        << false << u"not an https address"_s;
  }
  void startUpdate() {
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, archivePath);
    QFETCH(QString, signing);
    QFETCH(bool, https);
    QFETCH(QString, reason);

    // The publisher's files: the archive and its detached signature.
    QString stored = archivePath.startsWith(u"truncated/"_s) ? archivePath.mid(10) : archivePath;
    stored.replace(u"absent.zip"_s, u"update.zip"_s);  // published under another name
    const QString local = QDir(m_publisher.folder()).filePath(stored);
    QDir().mkpath(QFileInfo(local).path());
    QString error;
    QVERIFY2(writeZip(local, entries, &error), qPrintable(error));
    const QByteArray secret = signing == u"wrong key"_s
                                  ? UpdateSignature::generateKeyPair().secretKey
                                  : m_keys.secretKey;
    std::optional<QByteArray> signature = UpdateSignature::signFile(local, secret, &error);
    QVERIFY2(signature, qPrintable(error));
    if (signing == u"short"_s) signature = signature->left(32);
    if (signing != u"none"_s) QVERIFY(writeFile(local + u".sig"_s, *signature));
    // The bit flip comes after both signing and writing the .sig, so the published signature
    // belongs to the unaltered archive.
    if (signing == u"tampered"_s) {
      QByteArray bytes = readAll(local);
      // Example: in a 400-byte archive the lowest bit of byte 200 is flipped.
      bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
      QVERIFY(writeFile(local, bytes));
    }

    QTemporaryDir installation;
    // An old program at the root must survive every case, including a successful download, which
    // writes only under downloaded/ and the marker folder.
    QVERIFY(writeFile(installation.filePath(u"brisolde"_s), "old program"));
    AppSettings settings;
    settings.updateArchiveAddress = m_publisher.url(archivePath);
    if (!https) settings.updateArchiveAddress.replace(u"https://"_s, u"http://"_s);
    settings.updatePublicKey = QString::fromLatin1(m_keys.publicKey.toHex());
    settings.requestTimeoutMs = 10000;
    QtTransport transport;
    auto hooks = std::make_shared<HookRecord>();
    Updater updater(&transport, settings, installation.path(), recordingHooks(hooks));

    QObject context;
    int failures = 0;
    std::optional<QString> failure;
    qint64 lastReceived = -1;
    // The progress callback keeps the last received byte count; the finish callback counts calls
    // and keeps any message.
    updater.startUpdate(
        &context, [&](qint64 received, qint64) { lastReceived = received; },
        [&](std::optional<QString> e) {
          ++failures;
          failure = e;
        });
    // Success shows only as the end hook, failure as a finish callback; the test waits for either.
    QTRY_VERIFY_WITH_TIMEOUT(failures > 0 || hooks->ended > 0, 20000);

    const QString folder = installation.path();
    if (reason.isEmpty()) {
      QCOMPARE(failures, 0);
      QCOMPARE(hooks->ended, 1);
      // The new program is started from downloaded/Release, with the installation root as its
      // folder.
      QCOMPARE(hooks->started,
               QStringList{folder + u"/downloaded/Release/brisolde in "_s + folder});
      QVERIFY(QFileInfo(folder + u"/assets/generated/updating"_s).isFile());
      QCOMPARE(readAll(folder + u"/assets/generated/updating"_s), QByteArray("..."));
      QCOMPARE(readAll(folder + u"/downloaded/Release/brisolde"_s), QByteArray("new program"));
      QCOMPARE(readAll(folder + u"/downloaded/tmp/Release/resources/theme.txt"_s),
               QByteArray("new theme"));
      // The executable bit from the zip entry's mode survives unpacking.
      QVERIFY(QFileInfo(folder + u"/downloaded/Release/brisolde"_s).isExecutable());
      // The final progress report equals the archive's full size on disk.
      QCOMPARE(lastReceived, QFileInfo(local).size());
      QCOMPARE(readAll(folder + u"/brisolde"_s), QByteArray("old program"));
      return;
    }
    // A failure calls the finish callback exactly once and never reaches the hooks.
    QCOMPARE(failures, 1);
    QVERIFY(failure);
    QVERIFY2(failure->contains(reason), qPrintable(*failure));
    QCOMPARE(hooks->ended, 0);
    QVERIFY(hooks->started.isEmpty());
    // Nothing installed and nothing outside "downloaded/"; no release unpacked.
    QVERIFY(!QFileInfo::exists(folder + u"/assets"_s));
    const QStringList left = contentsOf(folder);
    for (const QString &path : left)
      QVERIFY2(path == u"brisolde"_s || path.startsWith(u"downloaded"_s), qPrintable(path));
    // Neither unpacked copy of the program may exist after a failure.
    QVERIFY(!left.contains(u"downloaded/Release/brisolde"_s));
    QVERIFY(!left.contains(u"downloaded/tmp/Release/brisolde"_s));
    QCOMPARE(readAll(folder + u"/brisolde"_s), QByteArray("old program"));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(u"../escaped.txt"_s)));
    // An archive that failed its check is not kept.
    if (reason == u"does not match"_s || signing == u"none"_s || signing == u"short"_s)
      QVERIFY(!left.contains(u"downloaded/update.zip"_s));
  }

  // The pending step at each start, by what the file system holds.
  void checkForPendingUpdate_data() {
    QTest::addColumn<bool>("marker");
    QTest::addColumn<QStringList>("files");  // under the installation folder
    QTest::addColumn<bool>("installs");
    QTest::addColumn<QString>("reason");     // of a failure
    QTest::addColumn<QStringList>("after");  // what is left
    // With no marker and nothing downloaded, the callback gets no error and the folder is
    // unchanged.
    QTest::newRow("nothing at all") << false << QStringList{u"brisolde"_s} << false << QString()
                                    << QStringList{u"brisolde"_s};
    // Left-over downloaded content without a marker is removed entirely and counts as no error.
    QTest::newRow("left-over downloaded")
        << false << QStringList{u"brisolde"_s, u"downloaded/update.zip"_s,
                                u"downloaded/tmp/Release/brisolde"_s}
        << false << QString() << QStringList{u"brisolde"_s};
    // With the marker and a complete downloaded/tmp/Release, its contents are copied over the
    // root. Files absent from the release, such as kept.txt, stay, downloaded/ is kept, and the
    // root program is started.
    QTest::newRow("pending release")
        << true
        << QStringList{u"brisolde"_s, u"kept.txt"_s, u"downloaded/Release/brisolde"_s,
                       u"downloaded/tmp/Release/brisolde"_s,
                       u"downloaded/tmp/Release/resources/theme.txt"_s}
        << true << QString()
        << QStringList{u"assets"_s,
                       u"assets/generated"_s,
                       u"brisolde"_s,
                       u"downloaded"_s,
                       u"downloaded/Release"_s,
                       u"downloaded/Release/brisolde"_s,
                       u"downloaded/tmp"_s,
                       u"downloaded/tmp/Release"_s,
                       u"downloaded/tmp/Release/brisolde"_s,
                       u"downloaded/tmp/Release/resources"_s,
                       u"downloaded/tmp/Release/resources/theme.txt"_s,
                       u"kept.txt"_s,
                       u"resources"_s,
                       u"resources/theme.txt"_s};
    // Could never be finished: given up once, so the next start checks afresh.
    QTest::newRow("marker without downloaded")
        << true << QStringList{u"brisolde"_s} << false << u"was given up"_s
        << QStringList{u"assets"_s, u"assets/generated"_s, u"brisolde"_s};
    // A release folder that lacks the program is unfinished too: downloaded/ is removed, and the
    // marker file goes while its folders stay.
    QTest::newRow("marker, release without program")
        << true << QStringList{u"brisolde"_s, u"downloaded/tmp/Release/readme.txt"_s} << false
        << u"was given up"_s << QStringList{u"assets"_s, u"assets/generated"_s, u"brisolde"_s};
  }
  void checkForPendingUpdate() {
    QFETCH(bool, marker);
    QFETCH(QStringList, files);
    QFETCH(bool, installs);
    QFETCH(QString, reason);
    QFETCH(QStringList, after);
    QTemporaryDir installation;
    const QString folder = installation.path();
    for (const QString &file : files) {
      // Contents show where a copy came from: files under downloaded/ hold new plus their path,
      // others old plus their path, e.g. kept.txt holds old kept.txt.
      const QByteArray content = file.startsWith(u"downloaded/"_s) ? "new " + file.toUtf8()
                                                                   : "old " + file.toUtf8();
      QVERIFY(writeFile(installation.filePath(file), content));
    }
    // writeData creates the marker, and with it the assets/generated folders seen in the expected
    // listings.
    if (marker) QVERIFY(SaveDataToFile(folder).writeData());

    QtTransport transport;
    auto hooks = std::make_shared<HookRecord>();
    Updater updater(&transport, AppSettings(), folder, recordingHooks(hooks));
    QObject context;
    int calls = 0;
    std::optional<QString> failure;
    updater.checkForPendingUpdate(&context, [&](std::optional<QString> e) {
      ++calls;
      failure = e;
    });
    // An install shows only as the end hook; every other outcome calls the callback.
    QTRY_VERIFY(calls > 0 || hooks->ended > 0);

    QCOMPARE(contentsOf(folder), after);
    if (installs) {
      QCOMPARE(calls, 0);
      // The program started is the copied one at the root, not the one under downloaded/.
      QCOMPARE(hooks->started, QStringList{folder + u"/brisolde in "_s + folder});
      QCOMPARE(hooks->ended, 1);
      // The root program holds the content of downloaded/tmp/Release/brisolde, so the copy takes
      // its files from tmp, not from downloaded/Release.
      QCOMPARE(readAll(folder + u"/brisolde"_s), QByteArray("new downloaded/tmp/Release/brisolde"));
      QCOMPARE(readAll(folder + u"/kept.txt"_s), QByteArray("old kept.txt"));
      return;
    }
    QCOMPARE(calls, 1);
    QVERIFY(hooks->started.isEmpty());
    QCOMPARE(hooks->ended, 0);
    QCOMPARE(failure.has_value(), !reason.isEmpty());
    if (failure) QVERIFY2(failure->contains(reason), qPrintable(*failure));
    // A second start finds nothing left to do.
    calls = 0;
    updater.checkForPendingUpdate(&context, [&](std::optional<QString> e) {
      ++calls;
      failure = e;
    });
    QTRY_COMPARE(calls, 1);
    // The given-up marker was removed by the first call, so the second start reports no error.
    QVERIFY(!failure);
  }

  // A copy that fails keeps the marker, so the next start tries again.
  void failedCopyKeepsTheMarker() {
    QTemporaryDir installation;
    const QString folder = installation.path();
    QVERIFY(writeFile(installation.filePath(u"downloaded/tmp/Release/brisolde"_s), "new"));
    // A folder named brisolde at the root blocks copying the file of that name.
    QVERIFY(QDir().mkpath(installation.filePath(u"brisolde/in-the-way"_s)));  // a folder
    QVERIFY(SaveDataToFile(folder).writeData());
    QtTransport transport;
    auto hooks = std::make_shared<HookRecord>();
    Updater updater(&transport, AppSettings(), folder, recordingHooks(hooks));
    // finishPendingFiles runs the copy step on its own and returns its result at once.
    const Updater::PendingResult result = updater.finishPendingFiles();
    QVERIFY(result.error);
    QVERIFY2(result.error->contains(u"cannot copy"_s), qPrintable(*result.error));
    QVERIFY(QFileInfo::exists(updater.markerPath()));
    // The copy's source is kept as well, so the retry on the next start still has something to
    // copy.
    QVERIFY(QFileInfo::exists(updater.sourceOfCopy()));
  }

  void copyDirectory() {
    QTemporaryDir root;
    const QString source = root.filePath(u"source"_s);
    const QString destination = root.filePath(u"a/b/destination"_s);  // parents made
    QVERIFY(writeFile(source + u"/program"_s, "new program"));
    QVERIFY(QFile::setPermissions(source + u"/program"_s,
                                  QFile::permissions(source + u"/program"_s) | QFile::ExeOwner));
    QVERIFY(writeFile(source + u"/lib/deep/er/lib.so"_s, "library"));
    QVERIFY(writeFile(source + u"/.hidden"_s, "hidden"));
    QVERIFY(QDir().mkpath(source + u"/empty"_s));
    // A link to a path that does not exist; the expected listing has no link, so it is not copied.
    QVERIFY(QFile::link(root.filePath(u"elsewhere"_s), source + u"/link"_s));
    // A longer existing file must be fully replaced, and files that exist only in the destination
    // must stay.
    QVERIFY(writeFile(destination + u"/program"_s, "an old program, longer than the new one"));
    QVERIFY(writeFile(destination + u"/mine.txt"_s, "stays"));

    const auto error = Updater::copyDirectory(source, destination);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QCOMPARE(contentsOf(destination),
             (QStringList{u".hidden"_s, u"empty"_s, u"lib"_s, u"lib/deep"_s, u"lib/deep/er"_s,
                          u"lib/deep/er/lib.so"_s, u"mine.txt"_s, u"program"_s}));
    QCOMPARE(readAll(destination + u"/program"_s), QByteArray("new program"));
    // The executable permission carries over to the copy.
    QVERIFY(QFileInfo(destination + u"/program"_s).isExecutable());
    QCOMPARE(readAll(destination + u"/lib/deep/er/lib.so"_s), QByteArray("library"));
    QCOMPARE(readAll(destination + u"/mine.txt"_s), QByteArray("stays"));

    // A missing source returns an error message instead of an empty optional.
    const auto missing = Updater::copyDirectory(root.filePath(u"absent"_s), destination);
    QVERIFY(missing);
    QVERIFY2(missing->contains(u"does not exist"_s), qPrintable(*missing));
  }

  // Where the installation is, seen from the program's own folder.
  void installationFolderFor() {
    QTemporaryDir root;
    const QString installation = root.path();
    const QString release = installation + u"/downloaded/Release"_s;
    QVERIFY(QDir().mkpath(release));
    // Without a pending update a "downloaded/Release" folder is no successor's.
    QCOMPARE(Updater::installationFolderFor(release), release);
    QCOMPARE(Updater::installationFolderFor(installation), installation);
    QVERIFY(SaveDataToFile(installation).writeData());
    // With the marker present, downloaded/Release maps back to the installation root two levels
    // up.
    QCOMPARE(Updater::installationFolderFor(release), installation);
    QCOMPARE(Updater::installationFolderFor(installation), installation);
    // Only downloaded/Release is recognised; downloaded/tmp/Release maps to itself even with the
    // marker.
    QCOMPARE(Updater::installationFolderFor(installation + u"/downloaded/tmp/Release"_s),
             installation + u"/downloaded/tmp/Release"_s);
  }

 private:
  HttpsPublisher m_publisher;
  // Shared key pair; only the wrong key row signs with another one.
  UpdateSignature::KeyPair m_keys;
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "test_updater.moc"

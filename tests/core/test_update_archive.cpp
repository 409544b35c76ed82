/*
 * Tests UpdateArchive::extract, which unpacks a zip into a target folder and returns an error
 * text, or nothing on success. Archives are built with writeZip from ZipEntry lists of name,
 * content and Unix mode, and contentsOf lists what is left on disk. Unsafe names, link entries, a
 * missing kProgram, or sizes and counts over Limits must refuse the whole archive before anything
 * is written. A valid archive unpacks with its folders and with modes minus set-id bits. It
 * replaces existing files and links, and it stops at a folder that links outside the target.
 */
#include "core/update_archive.h"

#include "support/folder_contents.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

using namespace Qt::StringLiterals;

// Lets QList<ZipEntry> serve as a QTest data column.
Q_DECLARE_METATYPE(QList<ZipEntry>)

namespace {
// The entry every archive must hold as a regular file.
const QString kProgram = u"Release/brisolde"_s;
}  // namespace

// Unpacking archives that came from the network: hostile names and sizes
// refuse the whole archive before anything is written.
class TestUpdateArchive : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void refusesTheWholeArchive_data() {
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("reason");
    // 0100755 is a regular file with rwxr-xr-x; including the program means only the other entry
    // can be at fault.
    const ZipEntry program{kProgram, "new program", 0100755};
    QTest::newRow("climbs out with ..")
        << QList<ZipEntry>{program, {u"Release/../../evil.txt"_s, "x", {}}} << u".."_s;
    QTest::newRow(".. hidden in a folder entry")
        << QList<ZipEntry>{{u"Release/a/../../"_s, {}, {}}, program} << u".."_s;
    QTest::newRow("absolute") << QList<ZipEntry>{program, {u"/tmp/corvane-evil"_s, "x", {}}}
                              << u"absolute"_s;
    QTest::newRow("backslash climb")
        << QList<ZipEntry>{program, {u"Release\\..\\..\\evil.txt"_s, "x", {}}} << u"backslash"_s;
    QTest::newRow("drive letter") << QList<ZipEntry>{program, {u"C:/evil.txt"_s, "x", {}}}
                                  << u"colon"_s;
    QTest::newRow("outside Release") << QList<ZipEntry>{program, {u"update.zip"_s, "x", {}}}
                                     << u"outside the folder Release/"_s;
    QTest::newRow("empty segment") << QList<ZipEntry>{program, {u"Release//x"_s, "x", {}}}
                                   << u"empty"_s;
    QTest::newRow("control character") << QList<ZipEntry>{program, {u"Release/a\nb"_s, "x", {}}}
                                       << u"control"_s;
    QTest::newRow("link entry")
        << QList<ZipEntry>{program, {u"Release/passwd"_s, "/etc/passwd", 0120777}} << u"link"_s;
    QTest::newRow("no program") << QList<ZipEntry>{{u"Release/readme.txt"_s, "hi", {}}}
                                << u"holds no Release/brisolde"_s;
    QTest::newRow("program is a folder") << QList<ZipEntry>{{u"Release/brisolde/"_s, {}, {}}}
                                         << u"holds no Release/brisolde"_s;
    QTest::newRow("no Release at all") << QList<ZipEntry>{{u"brisolde"_s, "x", {}}}
                                       << u"outside the folder Release/"_s;
  }
  void refusesTheWholeArchive() {
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, reason);
    QTemporaryDir root;
    const QString archive = root.filePath(u"update.zip"_s);
    QString error;
    QVERIFY2(writeZip(archive, entries, &error), qPrintable(error));
    const QString target = root.filePath(u"downloaded"_s);

    const std::optional<QString> problem =
        UpdateArchive::extract(archive, target, kProgram);
    QVERIFY(problem);
    QVERIFY2(problem->contains(reason), qPrintable(*problem));
    // Refused before anything was written, inside the target or beside it.
    QCOMPARE(contentsOf(root.path()), QStringList{u"update.zip"_s});
    // The absolute-name case must not have reached its path either.
    QVERIFY(!QFile::exists(u"/tmp/corvane-evil"_s));
  }

  void boundsDecompressedSizes_data() {
    QTest::addColumn<qint64>("maxTotal");
    QTest::addColumn<qint64>("maxEntry");
    QTest::addColumn<qint64>("maxEntries");
    QTest::addColumn<QString>("reason");
    // The entries are 1000, 1000 and 10 bytes: 2010 in total across 3 entries. A 999-byte cap
    // trips on a 1000-byte file, a 1500 total trips on the sum, and a 2-entry cap trips on the
    // count.
    QTest::newRow("one entry too large") << qint64(1 << 20) << qint64(999) << qint64(10)
                                         << u"more than 999 bytes"_s;
    QTest::newRow("all entries too large") << qint64(1500) << qint64(1 << 20) << qint64(10)
                                           << u"unpacks to more than 1500 bytes"_s;
    QTest::newRow("too many entries") << qint64(1 << 20) << qint64(1 << 20) << qint64(2)
                                      << u"3 entries, more than 2"_s;
  }
  void boundsDecompressedSizes() {
    QFETCH(qint64, maxTotal);
    QFETCH(qint64, maxEntry);
    QFETCH(qint64, maxEntries);
    QFETCH(QString, reason);
    QTemporaryDir root;
    const QString archive = root.filePath(u"update.zip"_s);
    // Highly compressible: small on the wire, large once unpacked.
    QVERIFY(writeZip(archive, {{kProgram, QByteArray(1000, 'a'), 0100755},
                               {u"Release/data"_s, QByteArray(1000, 'b'), {}},
                               {u"Release/more"_s, QByteArray(10, 'c'), {}}}));
    // The archive is under 1000 bytes on disk, so the limits must act on unpacked sizes, not on
    // the file size.
    QVERIFY(QFileInfo(archive).size() < 1000);
    // Fields follow the data columns: total, per entry, entry count.
    UpdateArchive::Limits limits{maxTotal, maxEntry, maxEntries};
    const auto problem =
        UpdateArchive::extract(archive, root.filePath(u"downloaded"_s), kProgram, limits);
    QVERIFY(problem);
    QVERIFY2(problem->contains(reason), qPrintable(*problem));
    // Not even the target folder may be created.
    QVERIFY(!QFileInfo::exists(root.filePath(u"downloaded"_s)));
  }

  // Without folder entries each file's folders are made; modes come along
  // without set-id bits; an existing file is replaced.
  void unpacksFilesWithTheirFoldersAndModes() {
    QTemporaryDir root;
    const QString archive = root.filePath(u"update.zip"_s);
    QVERIFY(writeZip(archive, {{u"Release/lib/qt/plugin.so"_s, "plugin", 0100644},
                               {kProgram, "new program", 0104755},
                               {u"Release/resources/Ελληνικά.txt"_s, "κείμενο", {}},
                               {u"Release/empty/"_s, {}, {}}}));
    const QString target = root.filePath(u"downloaded"_s);
    // The older, longer program file checks that replacement truncates, leaving only the new
    // bytes.
    QVERIFY(QDir().mkpath(target + u"/Release"_s));
    QFile old(target + u"/Release/brisolde"_s);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an old and longer program file");
    old.close();

    const auto problem = UpdateArchive::extract(archive, target, kProgram);
    QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
    QCOMPARE(contentsOf(target),
             (QStringList{u"Release"_s, u"Release/brisolde"_s, u"Release/empty"_s,
                          u"Release/lib"_s, u"Release/lib/qt"_s, u"Release/lib/qt/plugin.so"_s,
                          u"Release/resources"_s, u"Release/resources/Ελληνικά.txt"_s}));
    QCOMPARE(readAll(target + u"/Release/brisolde"_s), QByteArray("new program"));
    QCOMPARE(readAll(target + u"/Release/resources/Ελληνικά.txt"_s), u"κείμενο"_s.toUtf8());
    const QFileInfo program(target + u"/Release/brisolde"_s);
    QVERIFY(program.isExecutable());
    QVERIFY(QFile::permissions(program.filePath()) & QFileDevice::ExeOther);
    const auto mode = std::filesystem::status(program.filePath().toStdString()).permissions();
    QCOMPARE(mode & std::filesystem::perms::set_uid, std::filesystem::perms::none);
    // Mode 0644 carries no execute bit, so none may appear.
    QVERIFY(!QFileInfo(target + u"/Release/lib/qt/plugin.so"_s).isExecutable());
  }

  // A link left in the target is replaced, never written through; a folder
  // that is a link to elsewhere stops the unpacking.
  void neverWritesThroughLinks() {
    QTemporaryDir root;
    const QString outside = root.filePath(u"outside"_s);
    QVERIFY(QDir().mkpath(outside));
    QFile victim(outside + u"/victim"_s);
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("untouched");
    victim.close();
    const QString archive = root.filePath(u"update.zip"_s);
    QVERIFY(writeZip(archive, {{kProgram, "new program", 0100755},
                               {u"Release/sub/file"_s, "data", {}}}));

    const QString target = root.filePath(u"downloaded"_s);
    QVERIFY(QDir().mkpath(target + u"/Release"_s));
    // The program path is a link to a file outside the target, and Release/sub is a link to the
    // outside folder.
    QVERIFY(QFile::link(outside + u"/victim"_s, target + u"/Release/brisolde"_s));
    QVERIFY(QFile::link(outside, target + u"/Release/sub"_s));

    const auto problem = UpdateArchive::extract(archive, target, kProgram);
    QVERIFY(problem);
    QVERIFY2(problem->contains(u"outside the unpacking folder"_s), qPrintable(*problem));
    QCOMPARE(readAll(outside + u"/victim"_s), QByteArray("untouched"));
    // No file was created through the linked folder.
    QCOMPARE(contentsOf(outside), QStringList{u"victim"_s});
    // The program file came before the linked folder: a file of its own now.
    QVERIFY(!QFileInfo(target + u"/Release/brisolde"_s).isSymLink());
    QCOMPARE(readAll(target + u"/Release/brisolde"_s), QByteArray("new program"));
  }

  void refusesWhatIsNoZip_data() {
    QTest::addColumn<QByteArray>("content");
    // An empty file and an HTML error page must both be reported as unreadable.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("<html>not found</html>");
  }
  void refusesWhatIsNoZip() {
    QFETCH(QByteArray, content);
    QTemporaryDir root;
    const QString archive = root.filePath(u"update.zip"_s);
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const auto problem = UpdateArchive::extract(archive, root.filePath(u"downloaded"_s), kProgram);
    QVERIFY(problem);
    QVERIFY2(problem->contains(u"not a readable zip archive"_s), qPrintable(*problem));
  }

  // A cut archive: its directory is gone or an entry ends early.
  void refusesATruncatedArchive() {
    QTemporaryDir root;
    const QString archive = root.filePath(u"update.zip"_s);
    QByteArray noise;
    // Varying digit runs keep the entry from compressing to almost nothing, so halving the file
    // cuts real data.
    for (int i = 0; i < 20000; ++i) noise += QByteArray::number(i * 7919 % 10007);
    QVERIFY(writeZip(archive, {{kProgram, noise, 0100755}}));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A zip keeps its central directory at the end, so keeping only the first half removes it.
    QVERIFY(file.resize(file.size() / 2));
    file.close();
    // Any error text counts here; the result only needs to be set.
    QVERIFY(UpdateArchive::extract(archive, root.filePath(u"downloaded"_s), kProgram));
  }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestUpdateArchive)
#include "test_update_archive.moc"

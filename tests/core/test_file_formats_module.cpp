#include "core/file_formats.h"
#include "formats/file_formats_table.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
QString fixture(const QString &name) {
  return QDir(QStringLiteral(CORVANE_SPREADSHEET_FIXTURES)).filePath(name);
}
}  // namespace

// The program reaches workbooks and update archives through the file formats
// module, loaded from beside it on first use; this test links the formats in
// as well, to compare the module's answers with them.
class TestFileFormatsModule : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void theModuleGivesTheFormatsOfTheProgram() {
    FileFormatsLoader loader(QStringLiteral(CORVANE_FORMATS_MODULE_DIR));
    QString error;
    const FileFormats *module = loader.table(&error);
    QVERIFY2(module, qPrintable(error));
    QVERIFY(module != &fileFormatsTable());  // the module's own copy, not the linked-in one
    QCOMPARE(loader.table(), module);

    // Import: the same rows and refusals as the formats linked in.
    for (const QString &name : {u"lo_rules.xlsx"_s, u"lo_rules.ods"_s, u"lo_rows_2001.xlsx"_s}) {
      const ProtocolNumberImport loaded = module->importProtocolNumbers(fixture(name), 0);
      const ProtocolNumberImport linked =
          fileFormatsTable().importProtocolNumbers(fixture(name), 0);
      QCOMPARE(int(loaded.status), int(linked.status));
      QCOMPARE(loaded.entries, linked.entries);
      QCOMPARE(loaded.error, linked.error);
      QCOMPARE(loaded.rowsCounted, linked.rowsCounted);
    }
    QVERIFY(!module->importProtocolNumbers(fixture(u"lo_rules.xlsx"_s), 0).entries.isEmpty());

    // Export: what the module writes reads back.
    QTemporaryDir folder;
    const ExportResult written = module->writeProtocolNumbersWorkbook(
        {{u"12345678"_s, u"maria"_s, u"15-12-2026"_s}}, folder.path(), u"out.xlsx"_s);
    QVERIFY2(written.ok(), qPrintable(written.error));
    const ProtocolNumberImport back = fileFormatsTable().importProtocolNumbers(written.path, 0);
    QCOMPARE(int(back.status), int(ProtocolNumberImport::Status::Imported));
    QCOMPARE(back.entries, QList<ImportedEntry>({{u"12345678"_s, u"maria"_s}}));

    // Signature: the module checks what the publisher's side signed.
    const UpdateSignature::KeyPair keys = UpdateSignature::generateKeyPair();
    const QString publicKey = QString::fromLatin1(keys.publicKey.toHex());
    std::optional<QByteArray> signature = UpdateSignature::signFile(written.path, keys.secretKey);
    QVERIFY(signature);
    QCOMPARE(module->verifyUpdateSignature(written.path, *signature, publicKey), std::nullopt);
    (*signature)[0] = char((*signature)[0] ^ 1);
    QVERIFY(module->verifyUpdateSignature(written.path, *signature, publicKey));

    // Unpacking: a workbook is no update archive.
    const std::optional<QString> refused = module->extractUpdateArchive(
        written.path, folder.filePath(u"unpacked"_s), u"Release/brisolde"_s);
    QVERIFY(refused);
    QVERIFY(!QFileInfo::exists(folder.filePath(u"unpacked/Release"_s)));
  }

  void aMissingModuleIsReportedOnce() {
    QTemporaryDir empty;
    FileFormatsLoader loader(empty.path());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^cannot load the file formats module: "_s));
    QString error;
    QVERIFY(!loader.table(&error));
    QVERIFY2(error.contains(QLatin1String(FileFormatsModule::moduleName)), qPrintable(error));
    QString again;
    QVERIFY(!loader.table(&again));  // no second attempt, no second warning
    QCOMPARE(again, error);
  }

  // Without the module (this test's own folder holds none), each call of the
  // program ends the way its caller shows a failure.
  void withoutTheModuleEachCallFailsInItsOwnWay() {
    provideFileFormats(nullptr);
    const auto restore = qScopeGuard([] { provideFileFormats(&fileFormatsTable()); });
    const QString missing =
        u"Λείπει ένα αρχείο του προγράμματος (corvane_formats). Εγκαταστήστε ξανά το πρόγραμμα."_s;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^cannot load the file formats module: "_s));

    const ProtocolNumberImport imported =
        Formats::importProtocolNumbers(fixture(u"lo_rules.xlsx"_s), std::nullopt);
    QCOMPARE(int(imported.status), int(ProtocolNumberImport::Status::Refused));
    QCOMPARE(imported.error, missing);
    QVERIFY(imported.entries.isEmpty());

    QTemporaryDir folder;
    const ExportResult written = Formats::writeProtocolNumbersWorkbook(
        {{u"1234567"_s, u"a"_s, u"b"_s}}, folder.path(), u"out.xlsx"_s);
    QVERIFY(!written.ok());
    QCOMPARE(written.error, missing);
    QVERIFY(QDir(folder.path()).isEmpty());

    const std::optional<QString> verified = Formats::verifyUpdateSignature(
        fixture(u"lo_rules.xlsx"_s), QByteArray(64, 'x'), QString(64, u'0'));
    QVERIFY(verified);
    QVERIFY2(verified->startsWith(u"cannot load the file formats module"_s), qPrintable(*verified));

    const std::optional<QString> unpacked = Formats::extractUpdateArchive(
        fixture(u"lo_rules.xlsx"_s), folder.filePath(u"unpacked"_s), u"Release/brisolde"_s);
    QVERIFY(unpacked);
    QVERIFY2(unpacked->startsWith(u"cannot load the file formats module"_s), qPrintable(*unpacked));
  }
};

QTEST_GUILESS_MAIN(TestFileFormatsModule)
#include "test_file_formats_module.moc"

#include "core/spreadsheet/protocol_numbers_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesIn(const QString &folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class TestProtocolNumbersExport : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void fileName_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("name");
    QTest::newRow("padded day and month") << QDate(2024, 3, 7)
                                          << u"07_03_2024_missing_protocol_numbers.xlsx"_s;
    QTest::newRow("two-digit day and month") << QDate(2025, 12, 31)
                                             << u"31_12_2025_missing_protocol_numbers.xlsx"_s;
  }
  void fileName() {
    QFETCH(QDate, day);
    QFETCH(QString, name);
    QCOMPARE(exportFileName(day), name);
  }

  void writesIntoCreatedFolders() {
    QTemporaryDir root;
    const QString folder = root.filePath(u"assets/generated"_s);
    const ExportResult result =
        writeProtocolNumbersWorkbook({{u"12345678901234567"_s, u"maria"_s, u"01/02/2024"_s}},
                                     folder, u"out.xlsx"_s);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.path, QDir(folder).absoluteFilePath(u"out.xlsx"_s));
    QVERIFY(readAll(result.path).startsWith("PK\x03\x04"));
    // Nothing but the workbook is left behind.
    QCOMPARE(filesIn(folder), QStringList{u"out.xlsx"_s});
  }

  void failedWriteKeepsThePreviousFile() {
    QTemporaryDir root;
    const ExportResult first =
        writeProtocolNumbersWorkbook({{u"1234567"_s, u"a"_s, u"01/01/2024"_s}}, root.path(),
                                     u"out.xlsx"_s);
    QVERIFY2(first.ok(), qPrintable(first.error));
    const QByteArray before = readAll(first.path);

    // A cell longer than a worksheet cell holds makes the writer fail midway.
    const QList<ExportRow> rows{{u"1234567"_s, u"b"_s, u"02/01/2024"_s},
                                {u"7654321"_s, QString(40000, u'x'), u"02/01/2024"_s}};
    const ExportResult second = writeProtocolNumbersWorkbook(rows, root.path(), u"out.xlsx"_s);
    QVERIFY(!second.ok());
    QVERIFY(second.error.contains(u"2"_s));  // names the row
    QCOMPARE(readAll(first.path), before);
    QCOMPARE(filesIn(root.path()), QStringList{u"out.xlsx"_s});
  }

  void folderThatCannotBeMade() {
    QTemporaryDir root;
    QFile blocker(root.filePath(u"assets"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ExportResult result = writeProtocolNumbersWorkbook(
        {{u"1234567"_s, u"a"_s, u"01/01/2024"_s}}, root.filePath(u"assets/generated"_s),
        u"out.xlsx"_s);
    QVERIFY(!result.ok());
    QVERIFY(result.path.isEmpty());
    QVERIFY2(result.error.contains(u"φακέλου"_s), qPrintable(result.error));
  }
};

QTEST_GUILESS_MAIN(TestProtocolNumbersExport)
#include "test_protocol_numbers_export.moc"

/*
 * Tests the export of protocol-number rows to an .xlsx workbook by writing through
 * writeProtocolNumbersWorkbook and reading the file back. Most tests read the result with the
 * project's own WorkbookReader. One test also reads it with Python's openpyxl when that is
 * installed. The tests check the file name built from a date, the creation of missing folders,
 * that cells round-trip as text, the escaping of characters XML cannot hold, replacing a file, and
 * that a failed write leaves the earlier file and no stray files behind. Each test writes into its
 * own QTemporaryDir.
 */
#include "core/spreadsheet/protocol_numbers_export.h"

#include "core/spreadsheet/workbook_reader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registers ExportRow so that a QList<ExportRow> can be a QTest data column.
Q_DECLARE_METATYPE(ExportRow)

namespace {

// Gives an empty array when the file cannot be opened, so a missing file fails the later
// comparisons.
QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sheets and rows of a workbook as the reader gives them.
struct ReadBack {
  QStringList sheets;
  QList<CellRow> rows;
};

// Reads the first sheet, four columns wide, into a ReadBack. The fourth column lets roundTrip
// prove that nothing was written past the third. The sheet names are filled through the last
// argument.
ReadBack readBack(const QString &path) {
  ReadBack back;
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(path, {}, &failure);
  // When the reader cannot open the file, the result has no sheets and no rows, so the callers'
  // size checks fail.
  if (!reader) return back;
  reader->readSheet(
      0, 4,
      [&](qint64 row, qint64, const CellRow &cells) {
        while (back.rows.size() < row) back.rows.append(CellRow(4));
        back.rows.append(cells);
        return true;
      },
      &back.sheets);
  return back;
}

QStringList filesIn(const QString &folder) {
  // Hidden files are listed too, so a leftover dot-named file from the writer makes the one-file
  // checks fail.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class TestProtocolNumbersExport : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The name is day_month_year with two-digit day and month, then a fixed suffix. For example, 7
  // March 2024 gives "07_03_2024_…".
  void fileName_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("name");
    QTest::newRow("padded day and month")
        << QDate(2024, 3, 7) << u"07_03_2024_missing_protocol_numbers.xlsx"_s;
    QTest::newRow("two-digit day and month")
        << QDate(2025, 12, 31) << u"31_12_2025_missing_protocol_numbers.xlsx"_s;
  }
  void fileName() {
    QFETCH(QDate, day);
    QFETCH(QString, name);
    QCOMPARE(exportFileName(day), name);
  }

  // Neither "assets" nor "generated" exists in the fresh temporary directory, so the writer must
  // create both levels.
  void writesIntoCreatedFolders() {
    QTemporaryDir root;
    const QString folder = root.filePath(u"assets/generated"_s);
    const ExportResult result = writeProtocolNumbersWorkbook(
        {{u"12345678901234567"_s, u"maria"_s, u"01/02/2024"_s}}, folder, u"out.xlsx"_s);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.path, QDir(folder).absoluteFilePath(u"out.xlsx"_s));
    // "PK\x03\x04" is the ZIP local-file header that an .xlsx file starts with.
    QVERIFY(readAll(result.path).startsWith("PK\x03\x04"));
    // Nothing but the workbook is left behind.
    QCOMPARE(filesIn(folder), QStringList{u"out.xlsx"_s});
  }

  void roundTrip_data() {
    QTest::addColumn<QList<ExportRow>>("rows");
    // With no rows, the workbook still holds one sheet named Sheet1, and it has zero rows.
    QTest::newRow("none: an empty Sheet1") << QList<ExportRow>();
    // A 17-digit number and "0012345" would lose digits or leading zeros if they were stored as
    // numbers. The row count check in roundTrip also rules out a heading row.
    QTest::newRow("numbers stay text, no heading")
        << QList<ExportRow>{{u"12345678901234567"_s, u"maria"_s, u"01/02/2024"_s},
                            {u"rq12345678901234"_s, u"Γιώργος"_s, u"02/02/2024"_s},
                            {u"0012345"_s, u"a b"_s, u"03-02-2024"_s}};
    QTest::newRow("markup characters, spaces kept, Greek, tab and line break")
        << QList<ExportRow>{{u"1234567"_s, u"a & b <c> \"d\" 'e' ]]>"_s, u"  two spaces  "_s},
                            {u"7654321"_s, u"Γιώργος\tκαι\nγραμμή"_s, u" x"_s}};
    QTest::newRow("empty user name and date")
        << QList<ExportRow>{{u"1234567"_s, QString(), QString()}};
    QList<ExportRow> many;
    // 3000 rows whose user names repeat in a cycle of seven.
    for (int i = 0; i < 3000; ++i)
      many.append({QString::number(10000000 + i), u"user%1"_s.arg(i % 7), u"15/12/2026"_s});
    QTest::newRow("3000 rows") << many;
  }
  // For every row, the three columns must come back with the same text. An empty string must read
  // back as an Empty cell and not as an empty Text cell.
  void roundTrip() {
    QFETCH(QList<ExportRow>, rows);
    QTemporaryDir root;
    const ExportResult result = writeProtocolNumbersWorkbook(rows, root.path(), u"out.xlsx"_s);
    QVERIFY2(result.ok(), qPrintable(result.error));
    const ReadBack back = readBack(result.path);
    QCOMPARE(back.sheets, QStringList{u"Sheet1"_s});
    QCOMPARE(back.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const QString expected[] = {rows[i].protocolNumber, rows[i].userName, rows[i].date};
      for (int column = 0; column < 3; ++column) {
        const Cell &cell = back.rows[i].at(column);
        QCOMPARE(cell.text, expected[column]);
        QCOMPARE(cell.kind, expected[column].isEmpty() ? CellKind::Empty : CellKind::Text);
      }
      // The fourth column read must be empty in every row.
      QVERIFY(back.rows[i].at(3).isEmpty());
    }
  }

  // Another program reads the file as written: openpyxl, when it is there.
  void anotherProgramReadsTheExport() {
    // Uses a fixed interpreter path. A non-zero result from QProcess::execute means either that
    // the import failed or that python3 could not be started. Both cases skip the test.
    const QString python = u"/usr/bin/python3"_s;
    if (QProcess::execute(python, {u"-c"_s, u"import openpyxl"_s}) != 0)
      QSKIP("openpyxl (python3-openpyxl) is not installed");
    QTemporaryDir root;
    const QList<ExportRow> rows{{u"12345678901234567"_s, u"Γιώργος & <Μαρία>"_s, u" 15/12/2026 "_s},
                                {u"RQ12345678901234"_s, QString(), u"a\tb\nc"_s},
                                {u"0012345"_s, u"x"_s, u"y"_s}};
    const ExportResult result = writeProtocolNumbersWorkbook(rows, root.path(), u"out.xlsx"_s);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QProcess peer;
    // With "-c", the script sees the workbook path as sys.argv[1]. Empty cells come back as None
    // and are turned into "", so they compare equal to the QString() user name.
    peer.start(python, {u"-c"_s,
                        uR"(import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = [[cell if cell is not None else "" for cell in row]
        for row in book.worksheets[0].iter_rows(values_only=True)]
print(json.dumps({"sheets": book.sheetnames, "rows": rows}))
)"_s,
                        result.path});
    QVERIFY(peer.waitForFinished(60000));
    QVERIFY2(peer.exitCode() == 0, peer.readAllStandardError().constData());
    const QJsonObject read = QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
    QCOMPARE(read.value(u"sheets"_s).toArray(), QJsonArray{u"Sheet1"_s});
    const QJsonArray readRows = read.value(u"rows"_s).toArray();
    QCOMPARE(readRows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const QJsonArray cells = readRows[i].toArray();
      // toString() on each cell must keep the leading and trailing spaces, the tab, the line break
      // and the leading zeros exactly.
      QCOMPARE(cells.at(0).toString(), rows[i].protocolNumber);
      QCOMPARE(cells.at(1).toString(), rows[i].userName);
      QCOMPARE(cells.at(2).toString(), rows[i].date);
    }
  }

  // Characters XML cannot hold take the worksheet's _xHHHH_ form; the file
  // stays well formed and every row is there.
  void charactersXmlCannotHold() {
    QTemporaryDir root;
    // U+0001 and U+FFFF are not allowed in XML 1.0 text, so the writer must encode them.
    const QList<ExportRow> rows{{u"1234567"_s, u"a\u0001b"_s, QString(QChar(0xFFFF))},
                                {u"7654321"_s, u"c"_s, u"d"_s}};
    const ExportResult result = writeProtocolNumbersWorkbook(rows, root.path(), u"out.xlsx"_s);
    QVERIFY2(result.ok(), qPrintable(result.error));
    const ReadBack back = readBack(result.path);
    QCOMPARE(back.rows.size(), 2);
    // The reader does not decode the _xHHHH_ form, so the escaped text is expected as written. The
    // second row proves the file stayed readable after the bad characters.
    QCOMPARE(back.rows[0].at(1).text, u"a_x0001_b"_s);
    QCOMPARE(back.rows[0].at(2).text, u"_xFFFF_"_s);
    QCOMPARE(back.rows[1].at(2).text, u"d"_s);
  }

  // A second write to the same name replaces the content, and only one file is left in the folder.
  void replacesTheFileOfTheSameName() {
    QTemporaryDir root;
    QVERIFY(writeProtocolNumbersWorkbook({{u"1111111"_s, u"a"_s, u"d"_s}}, root.path(), u"x.xlsx"_s)
                .ok());
    const ExportResult second =
        writeProtocolNumbersWorkbook({{u"2222222"_s, u"b"_s, u"d"_s}}, root.path(), u"x.xlsx"_s);
    QVERIFY(second.ok());
    // value() gives a default when the row or the cell is missing, so a bad file fails the
    // comparison instead of indexing out of range.
    QCOMPARE(readBack(second.path).rows.value(0).value(0).text, u"2222222"_s);
    QCOMPARE(filesIn(root.path()), QStringList{u"x.xlsx"_s});
  }

  // The earlier file must be unchanged byte for byte after a failed write, and no partial or
  // temporary file may remain.
  void failedWriteKeepsThePreviousFile() {
    QTemporaryDir root;
    const ExportResult first = writeProtocolNumbersWorkbook(
        {{u"1234567"_s, u"a"_s, u"01/01/2024"_s}}, root.path(), u"out.xlsx"_s);
    QVERIFY2(first.ok(), qPrintable(first.error));
    const QByteArray before = readAll(first.path);

    // A cell longer than a worksheet cell holds makes the writer fail midway.
    const QList<ExportRow> rows{{u"1234567"_s, u"b"_s, u"02/01/2024"_s},
                                {u"7654321"_s, QString(40000, u'x'), u"02/01/2024"_s}};
    // The overlong cell is in the second row, so the error text must contain "2".
    const ExportResult second = writeProtocolNumbersWorkbook(rows, root.path(), u"out.xlsx"_s);
    QVERIFY(!second.ok());
    QVERIFY(second.error.contains(u"2"_s));  // names the row
    // The bytes must be identical, so the failed write may not touch the existing file at that
    // path.
    QCOMPARE(readAll(first.path), before);
    QCOMPARE(filesIn(root.path()), QStringList{u"out.xlsx"_s});
  }

  void folderThatCannotBeMade() {
    QTemporaryDir root;
    // A plain file named "assets" makes it impossible to create "assets/generated".
    QFile blocker(root.filePath(u"assets"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ExportResult result =
        writeProtocolNumbersWorkbook({{u"1234567"_s, u"a"_s, u"01/01/2024"_s}},
                                     root.filePath(u"assets/generated"_s), u"out.xlsx"_s);
    QVERIFY(!result.ok());
    // On failure, the result carries no path, only the error text checked next.
    QVERIFY(result.path.isEmpty());
    QVERIFY2(result.error.contains(u"φακέλου"_s), qPrintable(result.error));
  }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestProtocolNumbersExport)
#include "test_protocol_numbers_export.moc"

/*
 * Checks WorkbookReader against fixture workbooks in ods and xlsx form. openFile chooses the
 * reader from the file content and reports a ReadFailure through its out-parameter. readSheet then
 * streams one sheet to a sink callback as a row index, a repeat count and the cells, and returns a
 * failure code. The data-driven test compares single cells by kind and text. The other tests cover
 * sheet names, runs of rows, a sink that stops the read, dropping text on request, and failures on
 * open and on sheet lookup. Each test opens its own reader, and readRows collects a whole sheet
 * into a map keyed by row index.
 */
#include "core/spreadsheet/workbook_reader.h"

#include "spreadsheet_test_files.h"

#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace spreadsheet_test;

// Registers CellKind and ReadFailure as metatypes so QTest data columns and QFETCH can carry them.
Q_DECLARE_METATYPE(CellKind)
Q_DECLARE_METATYPE(ReadFailure)

namespace {

// What readRows keeps of one sink call: the repeat count the reader gave with the row, and a copy
// of its cells.
struct ReadRow {
  qint64 repeat = 1;
  CellRow cells;
};

// Every row the reader gives for one sheet, by row index.
QMap<qint64, ReadRow> readRows(const QString &path, int sheet, int columns,
                               ReadFailure *failure) {
  QMap<qint64, ReadRow> rows;
  std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(path, {}, failure);
  // When opening fails, openFile has already written the failure, and an empty map goes back, so
  // callers must check the failure before trusting the map.
  if (!reader) return rows;
  *failure = reader->readSheet(sheet, columns, [&](qint64 row, qint64 repeat, const CellRow &cells) {
    // Keyed by the first row index of a run, so 2500 equal rows take one entry whose repeat is
    // 2500; QMap::insert replaces any earlier entry with the same index.
    rows.insert(row, {repeat, cells});
    // Returning true asks the reader for the next row; stopsWhenTheSinkSaysSo shows that false
    // ends the read.
    return true;
  });
  return rows;
}

}  // namespace

// Each private slot is one test, and a slot with a _data partner runs once for every row that
// partner adds.
class TestWorkbookReader : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // One row per checked cell: file, sheet index, row and column within that sheet, and the
  // expected kind and text.
  void cells_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<CellKind>("kind");
    QTest::addColumn<QString>("text");

    // LibreOffice wrote the same workbook as ods and as xlsx: both read alike.
    for (const QString &file : {u"lo_cells.ods"_s, u"lo_cells.xlsx"_s}) {
      // The row name joins the file and the case, for example "lo_cells.ods: integer", so a
      // failure tells the two formats apart.
      auto add = [&](const char *what, int row, int column, CellKind kind, const QString &text) {
        QTest::addRow("%s: %s", qPrintable(file), what) << file << 0 << row << column << kind << text;
      };
      add("17 digits as text", 0, 0, CellKind::Text, u"12345678901234567"_s);
      add("paragraphs and spans", 0, 1, CellKind::Text, u"γραμμή ένα\nδεύτερη"_s);
      add("nothing after the last cell", 0, 2, CellKind::Empty, QString());
      add("integer", 1, 0, CellKind::Number, u"1234567"_s);
      add("fraction, shortest", 1, 1, CellKind::Number, u"0.1"_s);
      add("date", 1, 2, CellKind::Date, u"2024-01-05"_s);
      add("boolean", 1, 3, CellKind::Boolean, u"TRUE"_s);
      add("formula error", 1, 4, CellKind::Error, u"#DIV/0!"_s);
      add("formula number, cached", 1, 5, CellKind::Number, u"5"_s);
      add("formula text, cached", 1, 6, CellKind::Text, u"abcd"_s);
      // Typed as a number, 17 digits keep the 15 significant ones the program keeps.
      add("17 digits typed as a number", 2, 0, CellKind::Number, u"12345678901234600"_s);
      add("merged cell, annotation ignored", 2, 1, CellKind::Text, u"merged"_s);
      add("covered cell", 2, 2, CellKind::Empty, QString());
      add("cell after the covered one", 2, 3, CellKind::Text, u"after"_s);
      // Rows 3 to 5 have no expectations here; repeatedRows shows they arrive as one run of three
      // starting at row 3.
      add("first cell empty", 6, 0, CellKind::Empty, QString());
      add("notes without a number", 6, 1, CellKind::Text, u"notes only"_s);
      add("gap: A", 7, 0, CellKind::Text, u"1234567"_s);
      add("gap: B is empty", 7, 1, CellKind::Empty, QString());
      add("gap: C", 7, 2, CellKind::Text, u"third"_s);
      add("date and time", 8, 0, CellKind::Date, u"2024-01-05 10:30:00"_s);
      add("time", 8, 1, CellKind::Date, u"10:30:00"_s);
      add("percentage", 8, 2, CellKind::Number, u"0.25"_s);
      add("currency", 8, 3, CellKind::Number, u"12.5"_s);
      add("negative", 8, 4, CellKind::Number, u"-3"_s);
      // Numbers come back as text in their shortest form: 1e-07 keeps its exponent, while 1e+20 is
      // written out with all 21 digits.
      add("small, exponent is shortest", 8, 5, CellKind::Number, u"1e-07"_s);
      add("large integer, all digits", 8, 6, CellKind::Number, u"100000000000000000000"_s);
      add("repeated spaces", 9, 0, CellKind::Text, u"  lead two   spaces"_s);
      add("false", 9, 1, CellKind::Boolean, u"FALSE"_s);
      QTest::addRow("%s: second sheet", qPrintable(file))
          << file << 1 << 0 << 0 << CellKind::Text << u"x"_s;
    }

    auto py = [](const char *what, int row, int column, CellKind kind, const QString &text) {
      QTest::addRow("py_cells.xlsx: %s", what) << u"py_cells.xlsx"_s << 0 << row << column << kind
                                               << text;
    };
    py("inline string", 0, 0, CellKind::Text, u"12345678901234567"_s);
    py("line break inside", 0, 1, CellKind::Text, u"γραμμή ένα\nδεύτερη"_s);
    py("integer", 1, 0, CellKind::Number, u"1234567"_s);
    py("fraction", 1, 1, CellKind::Number, u"0.1"_s);
    py("date", 1, 2, CellKind::Date, u"2024-01-05"_s);
    py("boolean", 1, 3, CellKind::Boolean, u"TRUE"_s);
    py("error", 1, 4, CellKind::Error, u"#DIV/0!"_s);
    // A formula without a cached value reads as Empty, not as the formula text.
    py("formula without a cached value", 1, 5, CellKind::Empty, QString());
    // openpyxl writes this integer as a double: "1.234567890123457e+16".
    py("17-digit integer through a double", 2, 0, CellKind::Number, u"12345678901234570"_s);
    py("gap", 2, 1, CellKind::Empty, QString());
    py("after the gap", 2, 2, CellKind::Text, u"third"_s);
    py("date-time", 3, 0, CellKind::Date, u"2024-01-05 10:30:00"_s);
    py("time", 3, 1, CellKind::Date, u"10:30:00"_s);
    py("exponent", 3, 3, CellKind::Number, u"1e-07"_s);
    py("1e+20", 3, 4, CellKind::Number, u"100000000000000000000"_s);
    py("false", 3, 5, CellKind::Boolean, u"FALSE"_s);

    // Unlike add and py, hand takes the sheet too, because the handmade workbooks also check their
    // second listed sheet.
    auto hand = [](const QString &file, const char *what, int sheet, int row, int column,
                   CellKind kind, const QString &text) {
      QTest::addRow("%s: %s", qPrintable(file), what) << file << sheet << row << column << kind
                                                      << text;
    };
    const QString xlsx = u"hand_structure.xlsx"_s;
    // The workbook lists Zeta (sheet2.xml) before Alpha (sheet1.xml).
    hand(xlsx, "first listed sheet, not first file", 0, 0, 0, CellKind::Text, u"rq12345678901234"_s);
    hand(xlsx, "inline rich runs", 0, 0, 1, CellKind::Text, u"inline runs"_s);
    hand(xlsx, "shared runs without the phonetic guide", 0, 1, 0, CellKind::Text, u"漢字 text"_s);
    hand(xlsx, "built-in date format, 1904 workbook", 0, 1, 1, CellKind::Date, u"1904-01-01"_s);
    // Expected as Number: a format holding [Red] and quoted text must not be taken for a date
    // format.
    hand(xlsx, "[Red] and quoted text are no date", 0, 1, 2, CellKind::Number, u"7"_s);
    hand(xlsx, "formula text cached", 0, 4, 1, CellKind::Text, u"formula text"_s);
    hand(xlsx, "second listed sheet", 1, 0, 0, CellKind::Number, u"1"_s);
    const QString ods = u"hand_structure.ods"_s;
    hand(ods, "tab, line break, nested spans, link", 0, 0, 0, CellKind::Text, u"a\tb\ncdelink"_s);
    hand(ods, "rows in a group, other prefix", 0, 1, 0, CellKind::Number, u"7"_s);
    hand(ods, "repeated valued cell", 0, 1, 1, CellKind::Number, u"7"_s);
    hand(ods, "a table inside a cell is not read", 0, 1, 2, CellKind::Text, u"x"_s);
    hand(ods, "string-value over the shown text", 0, 3, 0, CellKind::Text, u"value"_s);
    hand(ods, "error of a formula", 0, 3, 1, CellKind::Error, u"#N/A"_s);
    // A covered cell reads as Empty even when it holds content of its own.
    hand(ods, "covered cell with content", 0, 3, 2, CellKind::Empty, QString());
    hand(ods, "text without a value type", 0, 3, 3, CellKind::Text, u"untyped"_s);
  }
  void cells() {
    QFETCH(QString, file);
    QFETCH(int, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(CellKind, kind);
    QFETCH(QString, text);
    ReadFailure failure = ReadFailure::None;
    // Eight columns are enough for the highest column checked above, which is 6.
    const QMap<qint64, ReadRow> rows = readRows(fixture(file), sheet, 8, &failure);
    QCOMPARE(failure, ReadFailure::None);
    // Checked first because rows.value on a missing row gives a default ReadRow with no cells, and
    // at() would then index an empty row.
    QVERIFY2(rows.contains(row), "no such row");
    const Cell &cell = rows.value(row).cells.at(column);
    QCOMPARE(cell.text, text);
    QCOMPARE(cell.kind, kind);
  }

  // Expected names per file, in listing order; in the handmade ods the table nested in a cell adds
  // no name.
  void sheetNames_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    const QStringList three{u"Κελιά"_s, u"Second"_s, u"Τρίτο"_s};
    QTest::newRow("LibreOffice ods") << u"lo_cells.ods"_s << three;
    QTest::newRow("LibreOffice xlsx") << u"lo_cells.xlsx"_s << three;
    QTest::newRow("openpyxl") << u"py_cells.xlsx"_s << QStringList{u"Κελιά"_s, u"Second"_s};
    QTest::newRow("xlsx order from the workbook") << u"hand_structure.xlsx"_s
                                                  << QStringList{u"Zeta"_s, u"Alpha"_s};
    QTest::newRow("ods, a table in a cell is no sheet") << u"hand_structure.ods"_s
                                                        << QStringList{u"Groups"_s, u"Empty"_s};
  }
  void sheetNames() {
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    ReadFailure failure = ReadFailure::None;
    std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(fixture(file), {}, &failure);
    QVERIFY(reader);
    QStringList read;
    QCOMPARE(reader->sheetNames(&read), ReadFailure::None);
    QCOMPARE(read, names);
    // The same names come along with reading a sheet, in one pass.
    QStringList alongside;
    // The fourth argument of readSheet receives the sheet names during the same read; one column
    // and a sink that always goes on are enough to get them.
    QCOMPARE(reader->readSheet(0, 1, [](qint64, qint64, const CellRow &) { return true; }, &alongside),
             ReadFailure::None);
    QCOMPARE(alongside, names);
  }

  // Runs of rows arrive once with their count; a million empty rows are not expanded.
  void repeatedRows() {
    ReadFailure failure = ReadFailure::None;
    const QMap<qint64, ReadRow> runs =
        readRows(fixture(u"hand_repeated_rows.ods"_s), 0, 2, &failure);
    QCOMPARE(failure, ReadFailure::None);
    // Only keys 0 and 2500: the 2500 equal rows come as one call, and the next run starts right
    // after them.
    QCOMPARE(runs.keys(), (QList<qint64>{0, 2500}));
    QCOMPARE(runs.value(0).repeat, 2500);
    QCOMPARE(runs.value(0).cells,
             (CellRow{{CellKind::Text, u"1234567"_s}, {CellKind::Text, u"same"_s}}));
    // The 1048000 trailing empty rows also come as one call, with two default cells.
    QCOMPARE(runs.value(2500).repeat, 1048000);
    QCOMPARE(runs.value(2500).cells, CellRow(2));

    // LibreOffice: rows with content one by one, then the formatted empty rows as one run.
    const QMap<qint64, ReadRow> lo = readRows(fixture(u"lo_repeated_rows.ods"_s), 0, 2, &failure);
    QCOMPARE(failure, ReadFailure::None);
    QCOMPARE(lo.value(2499).cells.at(1).text, u"same"_s);
    qint64 emptyRows = 0;
    // lowerBound(2500) walks every run from row 2500 on; each must be empty, and their repeats
    // must add up to exactly 1000000.
    for (auto it = lo.lowerBound(2500); it != lo.end(); ++it) {
      QVERIFY(it->cells.at(0).isEmpty());
      emptyRows += it->repeat;
    }
    QCOMPARE(emptyRows, 1000000);
    // 2500 content rows plus a few runs stay under 2510 entries; one entry per empty row would
    // give a million.
    QVERIFY(lo.size() < 2510);  // not one call per empty row

    // Three empty rows stored as one in the cells workbook; indices count them.
    const QMap<qint64, ReadRow> cells = readRows(fixture(u"lo_cells.ods"_s), 0, 2, &failure);
    // Row 3 carries repeat 3, so the next row index is 6, where cells_data expects "notes only".
    QCOMPARE(cells.value(3).repeat, 3);
    QCOMPARE(cells.value(6).cells.at(1).text, u"notes only"_s);
  }

  // The sink returns ++seen < 3, which is true on calls 1 and 2 and false on call 3. The read must
  // still report None and make no fourth call, so seen ends at 3 in both formats.
  void stopsWhenTheSinkSaysSo() {
    for (const QString &file : {u"lo_rows_2000.ods"_s, u"lo_rows_2000.xlsx"_s}) {
      ReadFailure failure = ReadFailure::None;
      std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(fixture(file), {}, &failure);
      QVERIFY(reader);
      int seen = 0;
      QCOMPARE(reader->readSheet(0, 1, [&](qint64, qint64, const CellRow &) { return ++seen < 3; }),
               ReadFailure::None);
      QCOMPARE(seen, 3);
    }
  }

  // A sink that no longer wants text gets, from then on, every cell with the
  // same kind and emptiness, and text cells without their text.
  void textNoLongerWanted() {
    // Each file is read twice: once in full, and once with the fifth readSheet argument, a
    // callback that says whether text is still wanted.
    for (const QString &file : {u"lo_cells.ods"_s, u"lo_cells.xlsx"_s, u"py_cells.xlsx"_s,
                                u"hand_structure.ods"_s, u"hand_structure.xlsx"_s}) {
      ReadFailure failure = ReadFailure::None;
      const QMap<qint64, ReadRow> full = readRows(fixture(file), 0, 4, &failure);
      QCOMPARE(failure, ReadFailure::None);
      std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(fixture(file), {}, &failure);
      QVERIFY(reader);
      // rowsWithText-- > 0 answers true twice and false every time after, which the check below
      // treats as the first two rows keeping their text.
      int rowsWithText = 2;  // the first two rows keep their text
      int omitted = 0;
      QMap<qint64, ReadRow> light;
      QCOMPARE(reader->readSheet(
                   0, 4,
                   [&](qint64 row, qint64 repeat, const CellRow &cells) {
                     light.insert(row, {repeat, cells});
                     return true;
                   },
                   nullptr, [&] { return rowsWithText-- > 0; }),
               ReadFailure::None);
      // Dropping text must not change which rows or runs arrive.
      QCOMPARE(light.keys(), full.keys());
      int index = 0;
      for (auto row = full.cbegin(); row != full.cend(); ++row, ++index) {
        const CellRow &cells = light.value(row.key()).cells;
        for (int column = 0; column < 4; ++column) {
          const Cell &expected = row->cells.at(column);
          const Cell &got = cells.at(column);
          QCOMPARE(got.kind, expected.kind);
          QCOMPARE(got.isEmpty(), expected.isEmpty());
          // In the first two rows, and for cells that are not text anywhere, the cell must equal
          // the full read. A later non-empty text cell must instead be marked textOmitted and
          // carry no text.
          if (index < 2 || got.kind != CellKind::Text) {
            QCOMPARE(got, expected);
          } else if (!expected.isEmpty()) {
            QVERIFY(got.textOmitted);
            QVERIFY(got.text.isEmpty());
            ++omitted;
          }
        }
      }
      // At least one text cell must have lost its text, or the file would prove nothing; the file
      // name is the failure message.
      QVERIFY2(omitted > 0, qPrintable(file));
    }
  }

  // A missing file gives CannotRead. A file that exists but is no workbook, such as an ods text
  // document or a Python script, gives NotWorkbook.
  void openFailures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<ReadFailure>("failure");
    QTest::newRow("missing file") << u"no_such_file.xlsx"_s << ReadFailure::CannotRead;
    QTest::newRow("ods of a text document") << u"hand_text_document.ods"_s << ReadFailure::NotWorkbook;
    QTest::newRow("the fixture script") << u"make_fixtures.py"_s << ReadFailure::NotWorkbook;
  }
  void openFailures() {
    QFETCH(QString, file);
    QFETCH(ReadFailure, failure);
    ReadFailure got = ReadFailure::None;
    // openFile returns null and reports the reason through got.
    QVERIFY(!WorkbookReader::openFile(fixture(file), {}, &got));
    QCOMPARE(got, failure);
  }

  void sheetFailures() {
    ReadFailure failure = ReadFailure::None;
    std::unique_ptr<WorkbookReader> ods =
        WorkbookReader::openFile(fixture(u"hand_no_sheet.ods"_s), {}, &failure);
    QVERIFY(ods);
    QStringList names;
    // This ods opens without error, but sheetNames then finds no sheet and reports NoSheet.
    QCOMPARE(ods->sheetNames(&names), ReadFailure::NoSheet);
    auto any = [](qint64, qint64, const CellRow &) { return true; };
    for (const QString &file : {u"lo_cells.ods"_s, u"lo_cells.xlsx"_s}) {
      std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(fixture(file), {}, &failure);
      QVERIFY(reader);
      // Index 3 is one past the three sheets that sheetNames_data lists for these files; -1 is
      // below the range.
      QCOMPARE(reader->readSheet(3, 1, any), ReadFailure::NoSuchSheet);
      QCOMPARE(reader->readSheet(-1, 1, any), ReadFailure::NoSuchSheet);
    }
  }

  // The kind comes from the content: names and extensions do not matter.
  void kindFromContent() {
    // The copies get swapped extensions inside a temporary directory, which is removed when dir
    // goes out of scope.
    QTemporaryDir dir;
    const QString odsAsXlsx = dir.filePath(u"really_ods.xlsx"_s);
    const QString xlsxAsOds = dir.filePath(u"really_xlsx.ods"_s);
    QVERIFY(QFile::copy(fixture(u"lo_cells.ods"_s), odsAsXlsx));
    QVERIFY(QFile::copy(fixture(u"lo_cells.xlsx"_s), xlsxAsOds));
    ReadFailure failure = ReadFailure::None;
    // The copy named .xlsx must read as Ods, and the copy named .ods as Xlsx.
    QCOMPARE(WorkbookReader::openFile(odsAsXlsx, {}, &failure)->kind(), WorkbookReader::Kind::Ods);
    QCOMPARE(WorkbookReader::openFile(xlsxAsOds, {}, &failure)->kind(), WorkbookReader::Kind::Xlsx);
  }
};

// Runs the tests without a GUI application; the moc include supplies the Q_OBJECT code for a class
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestWorkbookReader)
#include "test_workbook_reader.moc"

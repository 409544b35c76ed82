/*
 * Tests importProtocolNumbers and listWorkbookSheets against fixture workbooks in ods and xlsx
 * form, and against generated files that are not workbooks. An import ends in one of three states:
 * Imported with entries and a row count, Refused with a message, or ChooseSheet with the sheet
 * names when a workbook has several sheets and none was chosen. The rows check the 2000-entry
 * limit, refusal that quotes the first unacceptable value, sheet choice by zero-based index, and
 * the messages for unreadable files.
 */
#include "core/spreadsheet/protocol_number_import.h"

#include "spreadsheet_test_files.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace spreadsheet_test;

using ImportedEntries = QList<ImportedEntry>;
using Status = ProtocolNumberImport::Status;
Q_DECLARE_METATYPE(ImportedEntry)
Q_DECLARE_METATYPE(Status)

namespace {

// The expected refusal text for a count over the limit, with the count filled in; the limit 2000
// is fixed in the text.
QString tooMany(qint64 count) {
  return u"Βρέθηκαν %1 αριθμοί πρωτοκόλλων.\nΤο μεγίστο πλήθος αριθμών πρωτοκόλλων είναι 2000.\n"
         u"Μπορείτε να χωρίσετε τους αριθμούς πρωτοκόλλων σε αρχεία των 2000 και να προσπαθήσετε "
         u"ξανά"_s.arg(count);
}

// The expected refusal text, quoting the offending cell value as it appears.
QString notAccepted(const QString &value) {
  return u"Η τιμή \"%1\" που βρέθηκε στο αρχείο δεν είναι αποδεκτική"_s.arg(value);
}

// Builds count entries with consecutive number texts and empty notes; numbered(2000) runs from
// "1000000" to "1001999".
ImportedEntries numbered(int count, int start = 1000000) {
  ImportedEntries entries;
  for (int i = 0; i < count; ++i) entries.append({QString::number(start + i), QString()});
  return entries;
}

}  // namespace

class TestProtocolNumberImport : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void imports_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sheet");  // -1: no choice given
    QTest::addColumn<ImportedEntries>("entries");
    QTest::addColumn<qint64>("counted");

    // Blank rows and rows without a number are skipped, also with notes; no
    // trimming; RQ in capitals; one cell gives empty notes; further columns ignored.
    const ImportedEntries rules{{u"12345678901234567"_s, u"πρώτη"_s},
                        {u"RQ12345678901234"_s, QString()},
                        {u"rq12345678901234"_s, QString()},
                        {u"1234567 "_s, u"space after, 8 characters"_s},
                        {u"12345678"_s, u"γραμμή ένα"_s}};
    // Each of these fixture sets holds the same rows in both formats and must give the same
    // result.
    for (const char *file : {"lo_rules.ods", "lo_rules.xlsx", "py_rules.xlsx"})
      QTest::newRow(file) << QString::fromLatin1(file) << -1 << rules << qint64(5);
    // Exactly 2000 numbers are accepted; the 2001-row files are refused in refuses_data.
    for (const char *file : {"lo_rows_2000.ods", "lo_rows_2000.xlsx", "py_rows_2000.xlsx"})
      QTest::newRow(file) << QString::fromLatin1(file) << -1 << numbered(2000) << qint64(2000);
    ImportedEntries numbers;
    for (int i = 0; i < 5; ++i)
      numbers.append({QString::number(1000000 + i), u"σημ "_s + QString::number(1000000 + i)});
    // Numeric cells come out as whole-number text, such as "1000000", and numeric notes follow the
    // same rule inside the note text.
    QTest::newRow("numbers typed as numbers, ods") << u"lo_numbers_as_numbers.ods"_s << -1
                                                   << numbers << qint64(5);
    QTest::newRow("numbers typed as numbers, xlsx") << u"lo_numbers_as_numbers.xlsx"_s << -1
                                                    << numbers << qint64(5);
    // A sheet with no numbers imports with no entries and a count of zero; it is not refused.
    for (const char *file : {"lo_no_numbers.ods", "lo_no_numbers.xlsx"})
      QTest::newRow(file) << QString::fromLatin1(file) << -1 << ImportedEntries() << qint64(0);
    // Index 1 is the second sheet, because index 2 on the same two-sheet file is reported as
    // missing.
    QTest::newRow("chosen sheet, ods") << u"lo_two_sheets.ods"_s << 1
                                       << ImportedEntries{{u"1234567"_s, u"b"_s}} << qint64(1);
    QTest::newRow("chosen sheet, xlsx") << u"lo_two_sheets.xlsx"_s << 1
                                        << ImportedEntries{{u"1234567"_s, u"b"_s}} << qint64(1);
    // A run of 1999 equal rows, a million empty ones, then one more.
    ImportedEntries run(1999, ImportedEntry{u"12345678"_s, QString()});
    run.append({u"7654321"_s, u"last"_s});
    QTest::newRow("1999 stored rows, then a run, then one")
        << u"lo_repeated_rows_1999.ods"_s << -1 << run << qint64(2000);
    // Sheet 1 of this fixture holds the 1999-row run; sheet 0 holds the 2500-row run used in
    // refuses_data.
    QTest::newRow("a run of 1999 rows, then one") << u"hand_repeated_rows.ods"_s << 1 << run
                                                  << qint64(2000);
  }
  void imports() {
    QFETCH(QString, file);
    QFETCH(int, sheet);
    QFETCH(ImportedEntries, entries);
    QFETCH(qint64, counted);
    const ProtocolNumberImport result =
        importProtocolNumbers(fixture(file), sheet < 0 ? std::nullopt : std::optional<int>(sheet));
    // Success leaves the error empty.
    QCOMPARE(result.error, QString());
    QCOMPARE(result.status, Status::Imported);
    QCOMPARE(result.entries.size(), entries.size());
    QCOMPARE(result.entries, entries);
    QCOMPARE(result.rowsCounted, counted);
  }

  void refuses_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QString>("message");
    for (const char *file : {"lo_rows_2001.ods", "lo_rows_2001.xlsx", "py_rows_2001.xlsx"})
      QTest::newRow(file) << QString::fromLatin1(file) << -1 << tooMany(2001);
    // 2500 rows, the first one valid: the count is reported, not a row.
    QTest::newRow("2500 stored rows") << u"lo_repeated_rows.ods"_s << -1 << tooMany(2500);
    QTest::newRow("a run of 2500 rows") << u"hand_repeated_rows.ods"_s << 0 << tooMany(2500);
    for (const char *file : {"lo_heading.ods", "lo_heading.xlsx", "py_heading.xlsx"})
      QTest::newRow(file) << QString::fromLatin1(file) << -1 << notAccepted(u"Αρ. Πρωτοκόλλου"_s);
    for (const char *file : {"lo_number_notes.ods", "lo_number_notes.xlsx", "py_number_notes.xlsx"})
      QTest::newRow(file) << QString::fromLatin1(file) << -1 << notAccepted(u"42"_s);
    QTest::newRow("date as notes, ods") << u"lo_date_notes.ods"_s << -1 << notAccepted(u"2024-03-07"_s);
    QTest::newRow("date as notes, xlsx") << u"lo_date_notes.xlsx"_s << -1
                                         << notAccepted(u"2024-03-07"_s);
    // Sheet 0 of this file starts with a heading, while sheet 1 of the same file imports in
    // imports_data.
    QTest::newRow("chosen sheet with a heading") << u"lo_two_sheets.xlsx"_s << 0
                                                 << notAccepted(u"Τίτλος"_s);
    // Only the first invalid row is quoted, even when it holds non-Latin text.
    QTest::newRow("first invalid row is quoted") << u"hand_structure.xlsx"_s << 0
                                                 << notAccepted(u"漢字 text"_s);
    // Index 2 is past the end of a two-sheet file.
    QTest::newRow("chosen sheet missing") << u"lo_two_sheets.ods"_s << 2
                                          << u"Το φύλλο που επιλέξατε δεν υπάρχει στο αρχείο."_s;
    QTest::newRow("no sheet") << u"hand_no_sheet.ods"_s << -1
                              << u"Το αρχείο δεν έχει κανένα φύλλο (sheet)."_s;
    // A valid OpenDocument file that is not a workbook gets the same message as an unreadable
    // format.
    QTest::newRow("another OpenDocument") << u"hand_text_document.ods"_s << -1
                                          << u"Το αρχείο δεν είναι βιβλίο εργασίας xlsx ή ods."_s;
    QTest::newRow("missing file") << u"nothing_here.xlsx"_s << -1
                                  << u"Δεν ήταν δυνατή η ανάγνωση του αρχείου."_s;
  }
  void refuses() {
    QFETCH(QString, file);
    QFETCH(int, sheet);
    QFETCH(QString, message);
    const ProtocolNumberImport result =
        importProtocolNumbers(fixture(file), sheet < 0 ? std::nullopt : std::optional<int>(sheet));
    QCOMPARE(result.status, Status::Refused);
    QCOMPARE(result.error, message);
    QVERIFY(result.entries.isEmpty());
  }

  void asksForASheet_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    const QStringList two{u"Πρώτο"_s, u"Δεύτερο"_s};
    QTest::newRow("ods") << u"lo_two_sheets.ods"_s << two;
    QTest::newRow("xlsx") << u"lo_two_sheets.xlsx"_s << two;
    QTest::newRow("three, LibreOffice") << u"lo_cells.xlsx"_s
                                        << QStringList{u"Κελιά"_s, u"Second"_s, u"Τρίτο"_s};
    // The count and the invalid rows of the first sheet do not answer first.
    QTest::newRow("first sheet over the count") << u"hand_repeated_rows.ods"_s
                                                << QStringList{u"2500"_s, u"2000"_s};
  }
  void asksForASheet() {
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    // Without a sheet argument, a workbook with several sheets returns its names in workbook order
    // and imports nothing.
    const ProtocolNumberImport result = importProtocolNumbers(fixture(file));
    QCOMPARE(result.status, Status::ChooseSheet);
    QCOMPARE(result.sheetNames, names);
    QVERIFY(result.entries.isEmpty());
    // The error is null, not just empty, when a sheet must be chosen.
    QVERIFY(result.error.isNull());

    // listWorkbookSheets returns the same names without importing.
    const WorkbookSheets sheets = listWorkbookSheets(fixture(file));
    QVERIFY(sheets.ok());
    QCOMPARE(sheets.names, names);
  }

  void oneSheetIsNotAsked() {
    // A single sheet is imported directly, and its name is still reported.
    for (const QString &file : {u"lo_rules.ods"_s, u"lo_rules.xlsx"_s}) {
      const ProtocolNumberImport result = importProtocolNumbers(fixture(file));
      QCOMPARE(result.status, Status::Imported);
      QCOMPARE(result.sheetNames, QStringList{u"Αριθμοί"_s});
    }
  }

  void unreadableFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QString notWorkbook = u"Το αρχείο δεν είναι βιβλίο εργασίας xlsx ή ods."_s;
    // The content is always written under an .xlsx name, so the file name alone must not decide
    // the format.
    QTest::newRow("text renamed .xlsx") << QByteArray("12345678901234567;notes\n") << notWorkbook;
    QTest::newRow("empty file") << QByteArray() << notWorkbook;
    // The two binary rows share the same first 512 bytes (8 plus 504) and differ only in the name
    // stored after them; only the second row gets the password message.
    QTest::newRow("old binary workbook")
        << (QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0') +
            QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16))
        << notWorkbook;
    QTest::newRow("encrypted xlsx")
        << (QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0') +
            QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32))
        << u"Το αρχείο προστατεύεται με κωδικό πρόσβασης. Αποθηκεύστε το χωρίς κωδικό και "
           u"δοκιμάστε ξανά."_s;
  }
  void unreadableFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"numbers.xlsx"_s);
    // writeFile is a helper from spreadsheet_test_files.h; the row stops if the file cannot be
    // written.
    QVERIFY(writeFile(path, content));
    const ProtocolNumberImport result = importProtocolNumbers(path);
    QCOMPARE(result.status, Status::Refused);
    QCOMPARE(result.error, message);
    // Both functions refuse with the same message and list no sheets.
    const WorkbookSheets sheets = listWorkbookSheets(path);
    QCOMPARE(sheets.error, message);
    QVERIFY(sheets.names.isEmpty());
  }

  // The title is stored as UTF-16 and is compared after conversion to QString.
  void refusalTitle() { QCOMPARE(QString::fromUtf16(kImportRefusalTitle), u"Αδυναμία εισαγωγής"_s); }
};

QTEST_GUILESS_MAIN(TestProtocolNumberImport)
#include "test_protocol_number_import.moc"

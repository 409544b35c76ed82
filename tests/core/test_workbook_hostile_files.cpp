/*
 * Feeds WorkbookReader and importProtocolNumbers hostile or broken spreadsheet files, and checks
 * that each is refused with the expected ReadFailure or Greek error text. Test zips are assembled
 * from part lists (xlsxParts, odsParts), written to a temporary directory, and read back through
 * readFirstSheet, which opens the file, reads sheet 0 and reports the first failure. Some rows use
 * small(), a set of tight ReadLimits under which modest inputs cross a limit. Other rows use the
 * default limits, showing that the depth, entity, encryption and damage checks apply there too.
 * Truncated fixtures and saved fuzzer inputs are replayed through the same path.
 */
#include "core/spreadsheet/protocol_number_import.h"
#include "core/spreadsheet/workbook_reader.h"

#include "spreadsheet_test_files.h"
#include "workbook_fuzz_input.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace spreadsheet_test;

// Lets ReadFailure be a column of data-driven rows.
Q_DECLARE_METATYPE(ReadFailure)

namespace {

// Opens `path` and reads its first sheet; the first failure on the way.
ReadFailure readFirstSheet(const QString &path, const ReadLimits &limits, qint64 *rows = nullptr) {
  // Stays None unless openFile sets it. When no reader is returned, that failure is reported
  // without reading.
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(path, limits, &failure);
  if (!reader) return failure;
  qint64 seen = 0;
  // Adds each row's repeat count, so a run of repeated rows counts as many rows. Returning true
  // keeps the read going.
  failure = reader->readSheet(0, 2, [&](qint64, qint64 repeat, const CellRow &) {
    seen += repeat;
    return true;
  });
  if (rows) *rows = seen;
  return failure;
}

// Each row is one 65-byte inline-string cell, so 20000 rows make 1,300,000 bytes. That is past the
// 1,048,576-byte entry limit of small().
QByteArray manyRows(qint64 count) {
  QByteArray rows;
  rows.reserve(count * 60);
  for (qint64 i = 0; i < count; ++i)
    rows += "<row><c t=\"inlineStr\"><is><t>12345678901234567</t></is></c></row>";
  return rows;
}

// Gives depth opening tags followed by as many closing tags. For example, nested("x", 2) is
// <x><x></x></x>: well formed, only deep.
QByteArray nested(const QByteArray &name, int depth) {
  return QByteArray("<" + name + ">").repeated(depth) + QByteArray("</" + name + ">").repeated(depth);
}

// Wraps table rows in a minimal ODS content document holding one table named S.
QByteArray odsContent(const QByteArray &table) {
  return "<office:document-content "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
         "<office:spreadsheet><table:table table:name=\"S\">" + table +
         "</table:table></office:spreadsheet></office:body></office:document-content>";
}

// Builds the mimetype entry and content.xml, plus a manifest only when a non-empty one is given.
ZipEntries odsParts(const QByteArray &content, const QByteArray &manifest = {}) {
  ZipEntries parts{{u"mimetype"_s, "application/vnd.oasis.opendocument.spreadsheet"},
                   {u"content.xml"_s, content}};
  if (!manifest.isEmpty()) parts.append({u"META-INF/manifest.xml"_s, manifest});
  return parts;
}

// Sets 1,048,576 bytes per inflated entry and 1,572,864 across all entries. It also allows 1000
// shared strings with 10,000 characters in total, and 1000 characters per cell.
ReadLimits small() {
  ReadLimits limits;
  limits.maxEntryBytes = 1 << 20;
  limits.maxTotalBytes = 3 << 19;
  limits.maxSharedStrings = 1000;
  limits.maxSharedStringChars = 10000;
  limits.maxCellChars = 1000;
  return limits;
}

}  // namespace

class TestWorkbookHostileFiles : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void refused_data() {
    QTest::addColumn<ZipEntries>("parts");
    QTest::addColumn<bool>("smallLimits");
    QTest::addColumn<ReadFailure>("failure");

    // Over a megabyte of valid rows against a one-megabyte entry limit.
    QTest::newRow("entry inflates past its limit")
        << xlsxParts(worksheet(manyRows(20000))) << true << ReadFailure::TooLarge;
    // Each entry alone is within the limit, together they are not.
    ZipEntries twoParts = xlsxParts(worksheet(manyRows(12000)),
                                    "<sst xmlns=\"" + QByteArray(kMain) + "\"><si><t>" +
                                        QByteArray(900, 'x') + "</t></si>" +
                                        QByteArray("<si><t>y</t></si>").repeated(990) + "</sst>");
    // The sheet is 12000 × 65 = 780,000 bytes, the strings about 17,800 and the styles 800,000,
    // each under 1,048,576. Together they come to about 1,597,800, past 1,572,864. The 991 strings
    // and 1890 characters stay within their own limits, so only the total can refuse.
    twoParts.append({u"xl/styles.xml"_s, "<styleSheet xmlns=\"" + QByteArray(kMain) + "\">" +
                                             QByteArray("<x/>").repeated(200000) + "</styleSheet>"});
    // The entry at index 3 gets a relationship pointing at styles.xml, linking in the styles part
    // added above.
    twoParts[3].second.replace("</Relationships>",
                               "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/"
                               "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                               "</Relationships>");
    QTest::newRow("entries together past the total") << twoParts << true << ReadFailure::TooLarge;
    // 1001 strings, one more than the 1000 allowed.
    QTest::newRow("more shared strings than allowed")
        << xlsxParts(worksheet(manyRows(1)), "<sst xmlns=\"" + QByteArray(kMain) + "\">" +
                                                 QByteArray("<si><t>1</t></si>").repeated(1001) +
                                                 "</sst>")
        << true << ReadFailure::TooLarge;
    // 21 strings of 500 characters: each fits in a cell, but together their 10,500 characters pass
    // the 10,000 limit.
    QTest::newRow("shared strings past their characters")
        << xlsxParts(worksheet(manyRows(1)), "<sst xmlns=\"" + QByteArray(kMain) + "\">" +
                                                 ("<si><t>" + QByteArray(500, 'x') + "</t></si>")
                                                     .repeated(21) +
                                                 "</sst>")
        << true << ReadFailure::TooLarge;
    // 1001 characters in one cell, one past maxCellChars.
    QTest::newRow("one long cell")
        << xlsxParts(worksheet(inlineRows({QByteArray(1001, 'x')}))) << true << ReadFailure::TooLarge;
    // Eleven runs of 100 characters: each run is short, but the cell adds up to 1100.
    QTest::newRow("long cell in runs")
        << xlsxParts(worksheet("<row><c t=\"inlineStr\"><is>" +
                               ("<r><t>" + QByteArray(100, 'x') + "</t></r>").repeated(11) +
                               "</is></c></row>"))
        << true << ReadFailure::TooLarge;
    // Under default limits, 5000 nested elements are refused as too large, here and likewise in
    // shared strings and ODS text.
    QTest::newRow("deep sheet") << xlsxParts(worksheet("<row><c>" + nested("x", 5000) + "</c></row>"))
                                << false << ReadFailure::TooLarge;
    QTest::newRow("deep shared strings")
        << xlsxParts(worksheet(manyRows(1)),
                     "<sst xmlns=\"" + QByteArray(kMain) + "\"><si>" + nested("r", 5000) + "</si></sst>")
        << false << ReadFailure::TooLarge;
    QTest::newRow("deep ods") << odsParts(odsContent("<table:table-row><table:table-cell><text:p>" +
                                                     nested("text:span", 5000) +
                                                     "</text:p></table:table-cell></table:table-row>"))
                              << false << ReadFailure::TooLarge;
    // Three entity levels would expand to 10 × 10 × 6 = 600 characters. Under default limits this
    // part is reported as damaged.
    QTest::newRow("entity expansion")
        << xlsxParts("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\">"
                     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;\">]>"
                     "<worksheet xmlns=\"" + QByteArray(kMain) + "\"><sheetData><row><c t=\"inlineStr\">"
                     "<is><t>&c;</t></is></c></row></sheetData></worksheet>")
        << false << ReadFailure::Damaged;
    // One text:s element claims two billion spaces; that count alone passes the 1000-character
    // cell limit.
    QTest::newRow("ods spaces past the cell limit")
        << odsParts(odsContent("<table:table-row><table:table-cell office:value-type=\"string\">"
                               "<text:p><text:s text:c=\"2000000000\"/></text:p></table:table-cell>"
                               "</table:table-row>"))
        << true << ReadFailure::TooLarge;
    // Index 5 is asked of a table holding one string.
    QTest::newRow("shared string index out of range")
        << xlsxParts(worksheet("<row><c t=\"s\"><v>5</v></c></row>"),
                     "<sst xmlns=\"" + QByteArray(kMain) + "\"><si><t>a</t></si></sst>")
        << false << ReadFailure::Damaged;
    QTest::newRow("not a number in a number cell")
        << xlsxParts(worksheet("<row><c><v>12abc</v></c></row>")) << false << ReadFailure::Damaged;
    QTest::newRow("sheet is not XML") << xlsxParts("this is not XML at all") << false
                                      << ReadFailure::Damaged;
    QTest::newRow("empty sheet part") << xlsxParts(QByteArray()) << false << ReadFailure::Damaged;
    // The manifest marks content.xml as encrypted, and the failure is Encrypted even though those
    // bytes are plain garbage.
    QTest::newRow("ods with encrypted content")
        << odsParts("garbage that was encrypted",
                    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:"
                    "manifest:1.0\"><manifest:file-entry manifest:full-path=\"content.xml\" "
                    "manifest:media-type=\"text/xml\"><manifest:encryption-data "
                    "manifest:checksum-type=\"SHA1/1K\"/></manifest:file-entry></manifest:manifest>")
        << false << ReadFailure::Encrypted;
    QTest::newRow("ods, no spreadsheet") << odsParts("<office:document-content xmlns:office=\"urn:"
                                                     "oasis:names:tc:opendocument:xmlns:office:1.0\"/>")
                                         << false << ReadFailure::NoSheet;
    // A valid zip with no workbook part in it.
    QTest::newRow("zip of something else")
        << ZipEntries{{u"readme.txt"_s, "hello"}} << false << ReadFailure::NotWorkbook;
  }
  void refused() {
    QFETCH(ZipEntries, parts);
    QFETCH(bool, smallLimits);
    QFETCH(ReadFailure, failure);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hostile.xlsx"_s);
    QVERIFY(writeZip(path, parts));
    // Each row reads under small() or the default limits, as its flag says.
    QCOMPARE(readFirstSheet(path, smallLimits ? small() : ReadLimits()), failure);
  }

  // A megabyte of well-formed rows that the limits above refuse is read fine by default.
  void sameShapesWithinTheLimits() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"fine.xlsx"_s);
    QVERIFY(writeZip(path, xlsxParts(worksheet(manyRows(20000)))));
    qint64 rows = 0;
    // The same 20000 rows that small() refuses read in full under default limits, each counted
    // once.
    QCOMPARE(readFirstSheet(path, {}, &rows), ReadFailure::None);
    QCOMPARE(rows, 20000);
  }

  // A highly compressed entry of one endless text: refused after a few
  // megabytes, without inflating it all.
  void zipBomb() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bomb.xlsx"_s);
    // 67,108,864 copies of one letter, which compress to under 2 MiB on disk, as checked next.
    const QByteArray strings = "<sst xmlns=\"" + QByteArray(kMain) + "\"><si><t>" +
                               QByteArray(64 << 20, 'A') + "</t></si></sst>";
    QVERIFY(writeZip(path, xlsxParts(worksheet(manyRows(1)), strings)));
    QVERIFY(QFileInfo(path).size() < 2 << 20);
    QCOMPARE(readFirstSheet(path, {}), ReadFailure::TooLarge);
    // The import maps the same failure to its Greek too-large message.
    QCOMPARE(importProtocolNumbers(path).error,
             u"Το αρχείο είναι υπερβολικά μεγάλο ή σύνθετο για να διαβαστεί."_s);
  }

  // A shared-string count of two billion is not trusted for anything.
  void claimedStringCountIsIgnored() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"count.xlsx"_s);
    // count and uniqueCount claim far more strings than the two present. Index 1 still resolves to
    // the second string, "1234567".
    QVERIFY(writeZip(path, xlsxParts(worksheet("<row><c t=\"s\"><v>1</v></c></row>"),
                                     "<sst xmlns=\"" + QByteArray(kMain) +
                                         "\" count=\"2147483647\" uniqueCount=\"4294967295\">"
                                         "<si><t>a</t></si><si><t>1234567</t></si></sst>")));
    const ProtocolNumberImport result = importProtocolNumbers(path);
    QCOMPARE(result.error, QString());
    // Exactly one entry: that number, with an empty second field.
    QCOMPARE(result.entries, (QList<ImportedEntry>{{u"1234567"_s, QString()}}));
  }

  // Entries whose recorded size is smaller or larger than what they inflate to.
  void entryLiesAboutItsSize_data() {
    QTest::addColumn<quint32>("claimed");
    QTest::newRow("claims 100 bytes") << quint32(100);
    // 0xfffffff0 claims 4,294,967,280 bytes, close to the 32-bit maximum.
    QTest::newRow("claims 4 GB") << quint32(0xfffffff0u);
  }
  void entryLiesAboutItsSize() {
    QFETCH(quint32, claimed);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"liar.xlsx"_s);
    QVERIFY(writeZip(path, xlsxParts(worksheet(manyRows(20000)))));
    // Rewrites only the recorded uncompressed size of the sheet entry; the compressed data is left
    // unchanged.
    QVERIFY(patchUncompressedSize(path, "xl/worksheets/sheet1.xml", claimed));
    // The byte count is of what is inflated: the lie neither lets a big entry
    // past the limit nor makes room for 4 GB.
    const ReadFailure limited = readFirstSheet(path, small());
    // The 1,300,000 real bytes must never pass under small(), whichever of these two failures is
    // reported.
    QVERIFY2(limited == ReadFailure::TooLarge || limited == ReadFailure::Damaged,
             qPrintable(QString::number(int(limited))));
    const ReadFailure normal = readFirstSheet(path, {});
    QVERIFY2(normal == ReadFailure::Damaged || normal == ReadFailure::None,
             qPrintable(QString::number(int(normal))));
  }

  void encryptedEntries() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"locked.xlsx"_s);
    // The entries are written encrypted with a password.
    QVERIFY(writeZip(path, xlsxParts(worksheet(manyRows(3))), false, "secret"));
    QCOMPARE(readFirstSheet(path, {}), ReadFailure::Encrypted);
  }

  // Runs of rows and cells near the largest counts: counted, never expanded.
  void hugeRepeats() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"runs.ods"_s);
    // Each run claims 99999999999 rows, with 2147483647 columns per cell.
    const QByteArray row = "<table:table-row table:number-rows-repeated=\"99999999999\">"
                           "<table:table-cell table:number-columns-repeated=\"2147483647\" "
                           "office:value-type=\"string\"><text:p>1234567</text:p></table:table-cell>"
                           "</table:table-row>";
    QVERIFY(writeZip(path, odsParts(odsContent(row.repeated(3)))));
    qint64 rows = 0;
    QCOMPARE(readFirstSheet(path, {}, &rows), ReadFailure::None);
    QCOMPARE(rows, 3 * (qint64(1) << 31));  // each run is capped at 2^31 rows
    const ProtocolNumberImport result = importProtocolNumbers(path);
    QCOMPARE(result.status, ProtocolNumberImport::Status::Refused);
    // The import arrives at the same total, 6442450944, and its refusal text quotes it.
    QVERIFY(result.error.startsWith(u"Βρέθηκαν 6442450944 αριθμοί"_s));
  }

  void tooManySheets() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sheets.ods"_s);
    // Twenty empty tables are inserted before the closing spreadsheet tag.
    QByteArray content = odsContent("");
    content.replace("</office:spreadsheet>",
                    QByteArray("<table:table table:name=\"x\"/>").repeated(20) +
                        "</office:spreadsheet>");
    QVERIFY(writeZip(path, odsParts(content)));
    ReadLimits limits;
    limits.maxSheets = 10;
    ReadFailure failure = ReadFailure::None;
    std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(path, limits, &failure);
    QVERIFY(reader);
    QStringList names;
    // Opening still succeeds; the limit of 10 sheets bites when the names are listed.
    QCOMPARE(reader->sheetNames(&names), ReadFailure::TooLarge);
  }

  // Cut files (an interrupted copy or download) are refused, whatever the cut.
  void truncatedFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("keep");
    // Four fixtures, each cut at 10, 50, 90 and 99 percent of its size, giving 16 rows.
    for (const char *file : {"lo_rules.xlsx", "lo_rules.ods", "py_rules.xlsx", "lo_rows_2000.ods"})
      for (const double keep : {0.1, 0.5, 0.9, 0.99})
        QTest::addRow("%s, %d%%", file, int(keep * 100)) << QString::fromLatin1(file) << keep;
  }
  void truncatedFiles() {
    QFETCH(QString, file);
    QFETCH(double, keep);
    const QByteArray whole = readFile(fixture(file));
    QVERIFY(!whole.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    // Keeps the first size × keep bytes, rounded down; for example, 0.5 of 1001 bytes keeps 500.
    QVERIFY(writeFile(path, whole.left(qsizetype(whole.size() * keep))));
    QCOMPARE(readFirstSheet(path, {}), ReadFailure::Damaged);
    const ProtocolNumberImport result = importProtocolNumbers(path);
    QCOMPARE(result.status, ProtocolNumberImport::Status::Refused);
    QCOMPARE(result.error, u"Το αρχείο είναι κατεστραμμένο και δεν μπορεί να διαβαστεί."_s);
  }

  // Fuzzer inputs replayed as the fuzzer read them: those it crashed on
  // ("crash-*", kept once fixed) and a sample of its corpus ("corpus-*":
  // broken zips and mangled XML parts that reached deep paths).
  void fuzzerInputs_data() {
    QTest::addColumn<QString>("file");
    // One row per file in the fuzz fixture directory, named after that file.
    QDirIterator it(fixture(u"fuzz"_s), QDir::Files);
    while (it.hasNext()) {
      const QString path = it.next();
      QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }
  }
  void fuzzerInputs() {
    QFETCH(QString, file);
    const QByteArray input = readFile(file);
    QVERIFY(!input.isEmpty());
    // Turns the raw fuzzer bytes into a workbook the same way the fuzzer does.
    const QByteArray workbook = workbook_fuzz::workbookFrom(
        reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    QVERIFY(!workbook.isEmpty());
    // Reads under the fuzzer's limits, then under the defaults. No result is checked, so the row
    // passes once both reads return.
    workbook_fuzz::readEverything(workbook, workbook_fuzz::fuzzLimits());
    workbook_fuzz::readEverything(workbook, ReadLimits());
  }
  // QDir's default listing counts "." and "..", so more than two entries means at least one input
  // file is there. An empty directory would leave fuzzerInputs with no rows at all.
  void fuzzerInputsAreThere() { QVERIFY(QDir(fixture(u"fuzz"_s)).count() > 2); }
};

QTEST_GUILESS_MAIN(TestWorkbookHostileFiles)
#include "test_workbook_hostile_files.moc"

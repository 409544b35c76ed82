/*
 * Checks the row models behind the tracking tables. BoxRows holds server rows plus one state per
 * protocol number, which covers selection, draft notes and an edit mark. ImportRows builds rows
 * from imported entries. Rows come in through loadData or the ImportRows loaders and are installed
 * with replace. They then change through selection, office, date and notes calls, each returning
 * the row indices it touched. Rows with the same protocol number share one state, so selecting a
 * number or submitting its notes reaches every row with it, and keys no edit knows stay in each
 * row.
 */
#include "core/report_tracking/all_offices.h"
#include "core/report_tracking/box_rows.h"
#include "core/report_tracking/import_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds one server-style row with an empty deliveryTo, a date that defaults to null, and the
// given notes. Its extra "id" of 7 is a key no edit touches, so tests can check that it survives
// loading, every edit and upload.
TrackingRow boxRow(const QString &number, const QJsonValue &date = QJsonValue::Null,
                   const QString &notes = QString()) {
  return TrackingRow{{TrackingKey::protocolNumber, number},
                     {TrackingKey::username, QStringLiteral("server-user")},
                     {TrackingKey::deliveryFrom, QStringLiteral("Χίος")},
                     {TrackingKey::deliveryTo, QJsonValue::Null},
                     {TrackingKey::date, date},
                     {TrackingKey::notes, notes},
                     {QStringLiteral("id"), 7}};
}

// Three rows A, B, C with their own notes; none has a date.
BoxRows threeRows(BoxRows::Marks marks = BoxRows::Marks::Edits) {
  // Marks decides whether edits set hasBeenEdited and the unsaved flag; Edits is the default here,
  // and importPageEditsLeaveNoMarks covers None.
  BoxRows rows(marks);
  // loadData yields rows plus per-number states, and replace installs both; the states start
  // unselected, with each row's notes as the draft text.
  rows.replace(BoxRows::loadData(QJsonArray{boxRow(QStringLiteral("A"), {}, QStringLiteral("na")),
                                            boxRow(QStringLiteral("B"), {}, QStringLiteral("nb")),
                                            boxRow(QStringLiteral("C"), {}, QStringLiteral("nc"))}));
  return rows;
}

// Collects protocol numbers in row order, so upload results compare as a plain list.
QStringList numbersOf(const QJsonArray &rows) {
  QStringList numbers;
  for (const QJsonValue &row : rows) numbers << row[TrackingKey::protocolNumber].toString();
  return numbers;
}

}  // namespace

class TestTrackingRows : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Expects this exact sequence, so both the set of offices and their code-unit ordering are
  // pinned.
  void allOfficesInCodeUnitOrder() {
    const QStringList expected = {
        QStringLiteral("Αγρίνιο"), QStringLiteral("Αθήνα"),    QStringLiteral("Αιγάλεω"),
        QStringLiteral("Ικαρία"),  QStringLiteral("Ιωάννινα"), QStringLiteral("Λέσβος"),
        QStringLiteral("Λήμνος"),  QStringLiteral("Νίκαια"),   QStringLiteral("Σάμος"),
        QStringLiteral("Σίνδος"),  QStringLiteral("Χίος")};
    QCOMPARE(buildAllOffices(), expected);
  }

  // The cases cover every JSON kind: text kept verbatim with its spaces, numbers, bool, null and
  // an array printed as compact JSON.
  void rowTextOfEveryKind_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QJsonValue(QStringLiteral(" 12 ")) << QStringLiteral(" 12 ");
    // A whole number this large must print as plain digits; a default double-to-string with six
    // significant digits would give an exponent form instead.
    QTest::newRow("whole number") << QJsonValue(12345678901234.0) << QStringLiteral("12345678901234");
    QTest::newRow("fraction") << QJsonValue(2.5) << QStringLiteral("2.5");
    QTest::newRow("negative") << QJsonValue(-3) << QStringLiteral("-3");
    QTest::newRow("bool") << QJsonValue(true) << QStringLiteral("true");
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("list") << QJsonValue(QJsonArray{1, 2}) << QStringLiteral("[1,2]");
  }
  void rowTextOfEveryKind() {
    QFETCH(QJsonValue, value);
    QFETCH(QString, text);
    QCOMPARE(rowText(TrackingRow{{QStringLiteral("k"), value}}, QStringLiteral("k")), text);
    // A missing key gives an empty QString, the same as a null value.
    QCOMPARE(rowText(TrackingRow{}, QStringLiteral("k")), QString());
  }

  void loadDataKeepsEveryKeyAndSharesStatePerNumber() {
    const BoxRows::Loaded loaded = BoxRows::loadData(
        QJsonArray{boxRow(QStringLiteral("A"), {}, QStringLiteral("first")),
                   boxRow(QStringLiteral("A"), QStringLiteral("01-02-2026"), QStringLiteral("second")),
                   boxRow(QStringLiteral("B"))});
    // All three rows stay, duplicates included, with every key the server sent.
    QCOMPARE(loaded.boxTrackingData.size(), 3);
    QCOMPARE(loaded.boxTrackingData.at(0).value(QStringLiteral("id")).toInt(), 7);
    // States are keyed by number, so A and A collapse into one entry and B is the other: 2 in all.
    QCOMPARE(loaded.tmpSelectedRows.size(), 2);
    // The later row replaces the earlier state.
    QCOMPARE(loaded.tmpSelectedRows.value(QStringLiteral("A")).notesTextController,
             QStringLiteral("second"));
    // Loading never marks a row as selected or edited.
    QVERIFY(!loaded.tmpSelectedRows.value(QStringLiteral("A")).isSelected);
    QVERIFY(!loaded.tmpSelectedRows.value(QStringLiteral("A")).hasBeenEdited);
  }

  // Three rows, two selected (A and C); the edit is made from `used`.
  void bulkEdits_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QStringList>("concerned");
    // A is selected. The encoded rule: an edit from a selected row reaches every selected row (A,
    // C), while an edit from the unselected B reaches B plus all selected rows, three in all.
    QTest::newRow("office from the unselected row") << u"office"_s << u"B"_s << QStringList{u"A"_s, u"B"_s, u"C"_s};
    QTest::newRow("office from a selected row") << u"office"_s << u"A"_s << QStringList{u"A"_s, u"C"_s};
    QTest::newRow("date from a selected row") << u"date"_s << u"C"_s << QStringList{u"A"_s, u"C"_s};
    QTest::newRow("date from the unselected row") << u"date"_s << u"B"_s << QStringList{u"A"_s, u"B"_s, u"C"_s};
    QTest::newRow("notes from the unselected row") << u"notes"_s << u"B"_s << QStringList{u"A"_s, u"B"_s, u"C"_s};
  }
  void bulkEdits() {
    QFETCH(QString, edit);
    QFETCH(QString, used);
    QFETCH(QStringList, concerned);
    BoxRows rows = threeRows();
    rows.handleSelectionChange(QStringLiteral("A"), true);
    rows.handleSelectionChange(QStringLiteral("C"), true);
    // Selecting rows alone is not an unsaved change.
    QVERIFY(!rows.hasUnsavedChanges());

    QList<qsizetype> changed;
    if (edit == u"office") {
      changed = rows.changeDeliveryTo(QStringLiteral("Σάμος"), used);
    } else if (edit == u"date") {
      changed = rows.handleDateSelection(QStringLiteral("03-04-2026"), used);
    } else {
      // Typed notes live only in the state until handleNotesSubmission copies them into rows and
      // returns the changed indices.
      rows.setNotesText(used, QStringLiteral("typed"));
      changed = rows.handleNotesSubmission(used);
    }
    // Numbers are unique in threeRows, so one index per concerned number is expected.
    QCOMPARE(changed.size(), concerned.size());
    QVERIFY(rows.hasUnsavedChanges());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const QString number = rows.protocolNumber(i);
      const bool isConcerned = concerned.contains(number);
      // hasBeenEdited must be set on exactly the concerned rows and nowhere else.
      QCOMPARE(rows.state(i).hasBeenEdited, isConcerned);
      const TrackingRow &row = rows.row(i);
      if (edit == u"office")
        QCOMPARE(row.value(TrackingKey::deliveryTo).toString(),
                 isConcerned ? QStringLiteral("Σάμος") : QString());
      if (edit == u"date")
        QCOMPARE(row.value(TrackingKey::date).toString(),
                 isConcerned ? QStringLiteral("03-04-2026") : QString());
      if (edit == u"notes") {
        // The typed text stays in its own row; the others keep their notes.
        const QString own = number == used ? QStringLiteral("typed") : QStringLiteral("n") + number.toLower();
        QCOMPARE(row.value(TrackingKey::notes).toString(), own);
      }
      // Keys nobody shows survive every edit.
      QCOMPARE(row.value(QStringLiteral("id")).toInt(), 7);
    }
  }

  // With Marks::None the edit from B still reaches the selected A and B itself, 2 rows, but it
  // raises neither the unsaved flag nor any hasBeenEdited mark.
  void importPageEditsLeaveNoMarks() {
    BoxRows rows = threeRows(BoxRows::Marks::None);
    rows.handleSelectionChange(QStringLiteral("A"), true);
    QCOMPARE(rows.changeDeliveryTo(QStringLiteral("Λήμνος"), QStringLiteral("B")).size(), 2);
    QVERIFY(!rows.hasUnsavedChanges());
    for (qsizetype i = 0; i < rows.size(); ++i) QVERIFY(!rows.state(i).hasBeenEdited);
  }

  void saveSendsOnlyEditedDatedRows() {
    BoxRows rows = threeRows();
    // Freshly loaded rows are unedited, so nothing qualifies for upload.
    QCOMPARE(rows.getDataForUpload().size(), 0);
    rows.changeDeliveryTo(QStringLiteral("Σάμος"), QStringLiteral("A"));  // edited, no date
    // A row needs both an edit mark and a date to be sent; A has only the mark.
    QCOMPARE(rows.getDataForUpload().size(), 0);
    rows.handleDateSelection(QStringLiteral("01-01-2026"), QStringLiteral("C"));
    QCOMPARE(numbersOf(rows.getDataForUpload()), QStringList{QStringLiteral("C")});
    // A row is sent whole, with the keys the server gave it.
    const QJsonObject sent = rows.getDataForUpload().at(0).toObject();
    QCOMPARE(sent.value(QStringLiteral("id")).toInt(), 7);
    QCOMPARE(sent.value(TrackingKey::username).toString(), QStringLiteral("server-user"));

    // After a save the marks stay: the next save sends the earlier rows too.
    rows.setHasUnsavedChanges(false);
    rows.handleDateSelection(QStringLiteral("02-01-2026"), QStringLiteral("A"));
    QVERIFY(rows.hasUnsavedChanges());
    QCOMPARE(numbersOf(rows.getDataForUpload()), (QStringList{u"A"_s, u"C"_s}));
  }

  void sameNumberSharesSelectionAndNotes() {
    BoxRows rows;
    rows.replace(BoxRows::loadData(QJsonArray{boxRow(QStringLiteral("A"), {}, QStringLiteral("x")),
                                              boxRow(QStringLiteral("B")),
                                              boxRow(QStringLiteral("A"), {}, QStringLiteral("y"))}));
    // Rows 0 and 2 share number A, so both are selected and both indices come back.
    QCOMPARE(rows.handleSelectionChange(QStringLiteral("A"), true), (QList<qsizetype>{0, 2}));
    QVERIFY(rows.state(2).isSelected);
    // B is still unselected, so not all rows are selected.
    QVERIFY(!rows.allSelected());
    rows.setNotesText(QStringLiteral("A"), QStringLiteral("shared"));
    // Submitting notes for A writes them into every row numbered A.
    QCOMPARE(rows.handleNotesSubmission(QStringLiteral("A")), (QList<qsizetype>{0, 2}));
    QCOMPARE(rows.row(0).value(TrackingKey::notes).toString(), QStringLiteral("shared"));
    QCOMPARE(rows.row(2).value(TrackingKey::notes).toString(), QStringLiteral("shared"));
    // B's notes stay at the empty default from boxRow.
    QCOMPARE(rows.row(1).value(TrackingKey::notes).toString(), QString());
    // selectAll returns every index it touched, here all 3 rows.
    QCOMPARE(rows.selectAll(true).size(), 3);
    QVERIFY(rows.allSelected());
    rows.selectAll(false);
    QVERIFY(!rows.anySelected());
  }

  void failedLoadEmptiesRowsButKeepsStates() {
    BoxRows rows = threeRows();
    rows.handleSelectionChange(QStringLiteral("B"), true);
    // clearRows empties the row list but keeps tmpSelectedRows, so B's selection waits for the
    // next load.
    rows.clearRows();
    QCOMPARE(rows.size(), 0);
    QVERIFY(rows.tmpSelectedRows().value(QStringLiteral("B")).isSelected);
    // With no rows left, allSelected reports false.
    QVERIFY(!rows.allSelected());
  }

  void importRows() {
    const ImportedEntries entries = {{QStringLiteral("A"), QStringLiteral("one")},
                                     {QStringLiteral("B"), QString()},
                                     {QStringLiteral("A"), QStringLiteral("two")}};
    // loadDaily makes one row per entry, duplicates included, stamped with the given username,
    // office and date.
    const ImportRows::Daily daily = ImportRows::loadDaily(
        entries, QStringLiteral("maria"), QStringLiteral("Χίος"), QStringLiteral("05/06/2026"));
    QCOMPARE(daily.rows.size(), 3);
    // Rows follow entry order, and each carries exactly these five keys.
    QCOMPARE(daily.rows.at(1), (TrackingRow{{TrackingKey::protocolNumber, QStringLiteral("B")},
                                            {TrackingKey::username, QStringLiteral("maria")},
                                            {TrackingKey::office, QStringLiteral("Χίος")},
                                            {TrackingKey::date, QStringLiteral("05/06/2026")},
                                            {TrackingKey::notes, QString()}}));
    // For the duplicate A, the later entry's notes become the shared draft.
    QCOMPARE(daily.tmpSelectedRows.value(QStringLiteral("A")).notesTextController,
             QStringLiteral("two"));

    DailyImportRows dailyRows;
    dailyRows.replace(daily);
    dailyRows.setNotesText(QStringLiteral("A"), QStringLiteral("edited"));
    // Submitting A updates rows 0 and 2, the two entries for A.
    QCOMPARE(dailyRows.handleNotesSubmission(QStringLiteral("A")), (QList<qsizetype>{0, 2}));
    const QJsonArray json = dailyRows.toJson();
    QCOMPARE(json.at(0)[TrackingKey::notes].toString(), QStringLiteral("edited"));
    // B's empty notes are left alone by an edit to A.
    QCOMPARE(json.at(1)[TrackingKey::notes].toString(), QString());
    QCOMPARE(json.at(2)[TrackingKey::notes].toString(), QStringLiteral("edited"));

    const BoxRows::Loaded box =
        ImportRows::loadBox(entries, QStringLiteral("maria"), QStringLiteral("Χίος"));
    // From this office, the test expects deliveryTo to be filled with this office name.
    QCOMPARE(box.boxTrackingData.at(0).value(TrackingKey::deliveryTo).toString(),
             QStringLiteral("Αθήνα"));
    QVERIFY(box.boxTrackingData.at(0).value(TrackingKey::date).isNull());
    // The date key must exist while holding null.
    QVERIFY(box.boxTrackingData.at(0).contains(TrackingKey::date));
    QCOMPARE(box.boxTrackingData.at(2).value(TrackingKey::deliveryFrom).toString(),
             QStringLiteral("Χίος"));
  }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestTrackingRows)
#include "test_tracking_rows.moc"

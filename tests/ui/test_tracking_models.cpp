/*
 * Runs three table models of the report-tracking screen under QAbstractItemModelTester, which
 * fails the test on any breach of Qt's model rules. The daily model is fed a JSON reply through
 * setRows. It is checked for its entry row, each row's own user and office, notes tooltips and
 * numbers that cannot be changed. The box model reads a BoxRows store and is edited through
 * setData, where an office choice also reaches the checked rows and marks the store unsaved. The
 * import model reads DailyImportRows, shows a date set from outside and shares notes between rows
 * of one number.
 */
#include "core/report_tracking/all_offices.h"
#include "ui/screens/report_tracking_screen/box_tracking_model.h"
#include "ui/screens/report_tracking_screen/daily_import_model.h"
#include "ui/screens/report_tracking_screen/daily_tracking_model.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds one daily reply row where only the number and the notes vary, so a test can pass text, an
// empty string or a JSON number as notes.
QJsonObject dailyRow(const QString &number, const QJsonValue &notes) {
  return QJsonObject{{QStringLiteral("protocol_number"), number},
                     {QStringLiteral("username"), QStringLiteral("nikos")},
                     {QStringLiteral("office"), QStringLiteral("Σάμος")},
                     {QStringLiteral("date"), QStringLiteral("02/03/2026")},
                     {QStringLiteral("notes"), notes}};
}

// Builds one box row with no destination office and notes made from the number, so row "C" carries
// "nC"; the notes check later relies on this.
QJsonObject boxRow(const QString &number, const QJsonValue &date) {
  return QJsonObject{{QStringLiteral("protocol_number"), number},
                     {QStringLiteral("username"), QStringLiteral("server-user")},
                     {QStringLiteral("delivery_from"), QStringLiteral("Σάμος")},
                     {QStringLiteral("delivery_to"), QJsonValue::Null},
                     {QStringLiteral("date"), date},
                     {QStringLiteral("notes"), QStringLiteral("n") + number}};
}

}  // namespace

class TestTrackingModels : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void dailyModel() {
    DailyTrackingModel model(QStringLiteral("maria"), QStringLiteral("Χίος"));
    // The tester stays attached for the whole test and reports every row count, index or signal
    // that breaks the model contract, including those during setRows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Before a load: the entry row only.
    QCOMPARE(model.rowCount(), 1);
    // Row 0 is the entry row, and it shows the user and office given to the constructor rather
    // than reply data.
    QVERIFY(model.index(0, 0).data(TrackingRole::IsEntryRow).toBool());
    QCOMPARE(model.index(0, DailyTrackingModel::User).data().toString(), QStringLiteral("maria"));
    QCOMPARE(model.index(0, DailyTrackingModel::Office).data().toString(), QStringLiteral("Χίος"));

    // One reply row has a 17-character number with notes, one has empty notes, and one has notes
    // that are the JSON number 42.
    model.setRows(QJsonArray{dailyRow(QStringLiteral("12345678901234567"), QStringLiteral("σημείωση")),
                             dailyRow(QStringLiteral("rq12345678901234"), QString()),
                             dailyRow(QStringLiteral("7654321"), 42)});
    // The three reply rows come after the entry row, which stays at index 0, so reply row n shows
    // at model row n+1.
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Ημ/νία Καταχώρησης"));
    // Rows in the reply's order, showing the row's own user and office.
    QCOMPARE(model.index(1, DailyTrackingModel::Number).data(TrackingRole::ProtocolNumber).toString(),
             QStringLiteral("12345678901234567"));
    // Model row 2 is the second reply row, so it shows nikos and Σάμος from the reply, not maria
    // and Χίος from the constructor.
    QCOMPARE(model.index(2, DailyTrackingModel::User).data().toString(), QStringLiteral("nikos"));
    QCOMPARE(model.index(2, DailyTrackingModel::Office).data().toString(), QStringLiteral("Σάμος"));
    // Notes: the tooltip only where there are notes; a number shows as text.
    QCOMPARE(model.index(1, DailyTrackingModel::Notes).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Πατήστε για να δείτε περισσότερα"));
    // Empty notes give a null tooltip, not an empty string.
    QVERIFY(model.index(2, DailyTrackingModel::Notes).data(Qt::ToolTipRole).isNull());
    // Integer notes come back converted to the text "42".
    QCOMPARE(model.index(3, DailyTrackingModel::Notes).data(TrackingRole::Notes).toString(),
             QStringLiteral("42"));
    // Only a stored number opens its (read-only) box.
    QVERIFY(model.flags(model.index(1, 0)) & Qt::ItemIsEditable);
    // The number cell of the entry row is not editable.
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    // setData returns false, and the next check shows that the stored number is unchanged.
    QVERIFY(!model.setData(model.index(1, 0), QStringLiteral("changed")));
    QCOMPARE(model.index(1, 0).data(TrackingRole::ProtocolNumber).toString(),
             QStringLiteral("12345678901234567"));
  }

  void boxModelEditsThroughSetData() {
    BoxRows rows;
    // loadData turns the JSON array into rows, and replace puts them in the store the model reads.
    // The store is declared first, so it outlives the model.
    rows.replace(BoxRows::loadData(QJsonArray{boxRow(QStringLiteral("A"), QJsonValue::Null),
                                              boxRow(QStringLiteral("B"), QStringLiteral("01-01-2026")),
                                              boxRow(QStringLiteral("C"), QJsonValue::Null)}));
    BoxTrackingModel model(rows, QStringLiteral("maria"), QStringLiteral("Χίος"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // edited counts user edits, and dataChanged records which range was redrawn.
    QSignalSpy edited(&model, &BoxTrackingModel::edited);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The signed-in user's name and office on every row, whatever the rows hold.
    QCOMPARE(model.index(0, BoxTrackingModel::User).data().toString(), QStringLiteral("maria"));
    QCOMPARE(model.index(2, BoxTrackingModel::From).data().toString(), QStringLiteral("Χίος"));
    // A null date shows a prompt text, and HasValue is false so that a view can tell the prompt
    // from a real date.
    QCOMPARE(model.index(0, BoxTrackingModel::Date).data().toString(), QStringLiteral("Επιλέξτε ημ/νία"));
    QVERIFY(!model.index(0, BoxTrackingModel::Date).data(TrackingRole::HasValue).toBool());
    QCOMPARE(model.index(1, BoxTrackingModel::Date).data().toString(), QStringLiteral("01-01-2026"));
    // A null destination shows as an empty string.
    QCOMPARE(model.index(0, BoxTrackingModel::To).data().toString(), QString());

    // Two rows selected with their check boxes, then an office chosen in the third.
    QVERIFY(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    // With two of three rows checked, the select-all state is partial.
    QCOMPARE(model.selectAllState(), Qt::PartiallyChecked);
    // Checking rows alone does not count as an unsaved change.
    QVERIFY(!rows.hasUnsavedChanges());
    // The office chosen in row 1 is also written to rows 0 and 2 because they are checked. edited
    // fires once for the whole change, and the store becomes unsaved.
    QVERIFY(model.setData(model.index(1, BoxTrackingModel::To), QStringLiteral("Λέσβος")));
    for (int row = 0; row < 3; ++row)
      QCOMPARE(model.index(row, BoxTrackingModel::To).data().toString(), QStringLiteral("Λέσβος"));
    QCOMPARE(edited.size(), 1);
    QVERIFY(rows.hasUnsavedChanges());
    // The whole span of the changed rows was redrawn.
    const QList<QVariant> last = changed.last();
    // A single dataChanged covers rows 0 to 2, from the first touched row to the last.
    QCOMPARE(last.at(0).toModelIndex().row(), 0);
    QCOMPARE(last.at(1).toModelIndex().row(), 2);

    // An empty choice redraws and changes nothing.
    QVERIFY(!model.setData(model.index(1, BoxTrackingModel::To), QVariant()));
    // The refused edit emits no edited signal.
    QCOMPARE(edited.size(), 1);

    // Notes typed in one row stay in that row.
    QVERIFY(model.setData(model.index(0, BoxTrackingModel::Notes), QStringLiteral("typed")));
    QCOMPARE(model.index(0, BoxTrackingModel::Notes).data().toString(), QStringLiteral("typed"));
    // Row 2 is still checked here but keeps its loaded notes "nC", so notes do not spread to
    // checked rows the way the office does.
    QCOMPARE(model.index(2, BoxTrackingModel::Notes).data().toString(), QStringLiteral("nC"));
    // The Notes role returns the same typed text as the display role.
    QCOMPARE(model.index(0, BoxTrackingModel::Notes).data(TrackingRole::Notes).toString(),
             QStringLiteral("typed"));

    // selectAll checks or clears all rows, and selectAllState follows it.
    model.selectAll(true);
    QCOMPARE(model.selectAllState(), Qt::Checked);
    model.selectAll(false);
    QCOMPARE(model.selectAllState(), Qt::Unchecked);

    // No row is checked now, so setting the date on row 2 leaves row 0 showing its prompt.
    QVERIFY(model.setData(model.index(2, BoxTrackingModel::Date), QStringLiteral("09-09-2026")));
    QCOMPARE(model.index(2, BoxTrackingModel::Date).data().toString(), QStringLiteral("09-09-2026"));
    QCOMPARE(model.index(0, BoxTrackingModel::Date).data().toString(), QStringLiteral("Επιλέξτε ημ/νία"));

    // clearRows empties the store, but the model only sees this after reload; with no rows, the
    // select-all state is Unchecked.
    rows.clearRows();
    model.reload();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.selectAllState(), Qt::Unchecked);
  }

  void dailyImportModel() {
    DailyImportRows rows;
    // The rows are A, B and A again, with notes x, empty and y, all stamped with the given user,
    // office and the date 01/01/2026.
    rows.replace(ImportRows::loadDaily({{QStringLiteral("A"), QStringLiteral("x")},
                                        {QStringLiteral("B"), QString()},
                                        {QStringLiteral("A"), QStringLiteral("y")}},
                                       QStringLiteral("maria"), QStringLiteral("Χίος"),
                                       QStringLiteral("01/01/2026")));
    DailyImportModel model(rows, QStringLiteral("maria"), QStringLiteral("Χίος"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // reload pulls the rows already loaded in the store into the model.
    model.reload();
    QCOMPARE(model.rowCount(), 3);
    // The date shown is the one of the clock, not the row's.
    QCOMPARE(model.index(0, DailyImportModel::Date).data().toString(), QString());
    model.setCurrentDate(QStringLiteral("02/01/2026"));
    QCOMPARE(model.index(2, DailyImportModel::Date).data().toString(), QStringLiteral("02/01/2026"));
    // Both rows of "A" share one notes field.
    QCOMPARE(model.index(0, DailyImportModel::Notes).data().toString(), QStringLiteral("y"));
    // The edit is made through row 2, but toJson's first entry now holds "z" while B's entry keeps
    // empty notes.
    QVERIFY(model.setData(model.index(2, DailyImportModel::Notes), QStringLiteral("z")));
    QCOMPARE(rows.toJson().at(0)[QStringLiteral("notes")].toString(), QStringLiteral("z"));
    QCOMPARE(rows.toJson().at(1)[QStringLiteral("notes")].toString(), QString());
    // The stored date stays the one given to loadDaily, because setCurrentDate changes only what
    // is shown.
    QCOMPARE(rows.toJson().at(0)[QStringLiteral("date")].toString(), QStringLiteral("01/01/2026"));
  }
};

// QTEST_MAIN creates the application object and runs each private slot as a test.
QTEST_MAIN(TestTrackingModels)
#include "test_tracking_models.moc"

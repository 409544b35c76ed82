/*
 * Drives the box tracking screen against a scripted HTTP server and against the reference server,
 * checking what the page shows and keeps when loads and saves succeed or fail. The scripted server
 * answers requests strictly in the order its responses were queued, so the first response always
 * answers the first fetch. The long test registers a user, logs in, imports a spreadsheet, then
 * goes through selection, dating, each answer to the save question, the pending filter and a box's
 * history. All of it runs on one server whose stored state carries from step to step, so those
 * steps must run in the order written.
 */
#include "support/reference_server.h"
#include "support/scripted_http_server.h"
#include "tracking_harness.h"
#include "ui/screens/report_tracking_screen/box_import_from_file_screen.h"
#include "ui/screens/report_tracking_screen/box_tracking.h"
#include "ui/screens/report_tracking_screen/box_tracking_model.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/templates/file_picker_template.h"
#include "ui/theme.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QToolButton>
#include <QtTest>

namespace {

using Response = ScriptedHttpServer::Response;

// Builds one row in the shape the server's data array carries: the protocol number and date come
// from the caller and the other fields are fixed. Passing {} gives a null date, which these tests
// use for a box that is not yet dated.
QJsonObject boxRow(const QString &number, const QJsonValue &date) {
  return QJsonObject{{QStringLiteral("protocol_number"), number},
                     {QStringLiteral("username"), QStringLiteral("maria")},
                     {QStringLiteral("delivery_from"), QStringLiteral("Χίος")},
                     {QStringLiteral("delivery_to"), QJsonValue::Null},
                     {QStringLiteral("date"), date},
                     {QStringLiteral("notes"), QString()}};
}

// Joins a file name onto the fixture directory held in the CORVANE_SPREADSHEET_FIXTURES macro,
// using string-literal concatenation.
QString fixture(const char *name) {
  return QStringLiteral(CORVANE_SPREADSHEET_FIXTURES "/") + QLatin1String(name);
}

}  // namespace

class TestBoxTracking : public QObject {
  Q_OBJECT

 private:
  // Finds a tool button under page by object name and returns null when no child has that name.
  static QToolButton *button(QWidget *page, const char *name) {
    return page->findChild<QToolButton *>(QLatin1String(name));
  }
  // Clicks the centre of the cell's visual rectangle on the viewport, because that is the widget
  // that takes the view's mouse input and the coordinates visualRect uses.
  static void click(TrackingTableView *table, const QModelIndex &index) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
  }
  // The save button's visibility is how these tests tell whether the page holds unsaved edits.
  static bool saveVisible(BoxTracking *page) { return button(page, "saveButton")->isVisible(); }

 private Q_SLOTS:
  // Applies the theme once, before any screen is built.
  void initTestCase() { Theme::apply(*qApp); }

  // The queue holds a one-row load followed by a server error for the second fetch. The test edits
  // the loaded row, fetches again, and expects four things: the edits dropped at once, a single
  // error dialog, an empty table, and the row's edit state still held by its number.
  void failedLoadEmptiesTheTableAndSaysWhy() {
    ScriptedHttpServer server;
    server.enqueue(Response::json(200, QJsonObject{{QStringLiteral("data"),
                                                    QJsonArray{boxRow(QStringLiteral("1234567"), {})}}}));
    server.enqueue(Response::json(500, QJsonObject{}));
    TrackingHarness harness(server.address());
    auto *page = harness.show(new BoxTracking(harness.context));
    QVERIFY(!saveVisible(page));
    QCOMPARE(page->model()->rowCount(), 0);
    button(page, "fetchButton")->click();
    QTRY_COMPARE(page->model()->rowCount(), 1);
    // Setting the office column alone counts as an unsaved edit.
    QVERIFY(page->model()->setData(page->model()->index(0, BoxTrackingModel::To), QStringLiteral("Σάμος")));
    QVERIFY(saveVisible(page));
    button(page, "fetchButton")->click();
    // A load drops the edits without a question.
    QVERIFY(!saveVisible(page));
    QTRY_COMPARE(harness.topText("dialogTitle"), QStringLiteral("Αποτυχία λήψης δεδομένων"));
    QCOMPARE(harness.topText("dialogMessage"), QStringLiteral("Άγνωστο σφάλμα 006"));
    // Exactly one overlay, so the error is neither stacked over another dialog nor shown twice.
    QCOMPARE(ModalOverlay::openOverlays(&harness.window).size(), 1);
    QCOMPARE(page->model()->rowCount(), 0);
    // The edit states stay.
    QVERIFY(page->rows().tmpSelectedRows().value(QStringLiteral("1234567")).hasBeenEdited);
  }

  // Unlike a failed full load, a failed pending-filter request leaves the loaded rows in place and
  // opens no dialog.
  void failedPendingFilterKeepsTheRows() {
    ScriptedHttpServer server;
    server.enqueue(Response::json(200, QJsonObject{{QStringLiteral("data"),
                                                    QJsonArray{boxRow(QStringLiteral("1234567"), {})}}}));
    server.enqueue(Response::json(500, QJsonObject{}));
    TrackingHarness harness(server.address());
    auto *page = harness.show(new BoxTracking(harness.context));
    button(page, "fetchButton")->click();
    QTRY_COMPARE(page->model()->rowCount(), 1);
    // Waits until no overlay is on top, so the next overlay to appear is the filter's.
    QTRY_VERIFY(!harness.top());
    page->handleDateFilter();
    QTRY_VERIFY(harness.top());
    // entry_0 is the first choice in the filter dialog; the request path checked below shows that
    // it asks for pending boxes.
    harness.top()->findChild<QAbstractButton *>(QStringLiteral("entry_0"))->click();
    QTRY_COMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests().at(1).path, QByteArray("/api/corvane/get/box_tracking_pending"));
    // A fixed wait, because the check is that no dialog appears, and QTRY can only wait for
    // something to happen.
    QTest::qWait(100);
    QVERIFY(!harness.top());
    QCOMPARE(page->model()->rowCount(), 1);
  }

  // A 200 reply whose body carries code "error" is taken as a failed save. The failure title shows
  // with an empty message, the save button stays, and the request that was sent carried the one
  // edited row.
  void saveAnsweredWithErrorCodeKeepsTheEdits() {
    ScriptedHttpServer server;
    server.enqueue(Response::json(200, QJsonObject{{QStringLiteral("data"),
                                                    QJsonArray{boxRow(QStringLiteral("1234567"), {})}}}));
    server.enqueue(Response::json(200, QJsonObject{{QStringLiteral("code"), QStringLiteral("error")}}));
    TrackingHarness harness(server.address());
    auto *page = harness.show(new BoxTracking(harness.context));
    button(page, "fetchButton")->click();
    QTRY_COMPARE(page->model()->rowCount(), 1);
    QTRY_VERIFY(!harness.top());
    QVERIFY(page->model()->setData(page->model()->index(0, BoxTrackingModel::Date), QStringLiteral("01-02-2026")));
    // commitChanges opens the same question the save button opens, and yesButton answers it.
    page->commitChanges();
    harness.top()->findChild<QAbstractButton *>(QStringLiteral("yesButton"))->click();
    QTRY_COMPARE(harness.topText("dialogTitle"), QStringLiteral("Αποτυχία καταχώρισης"));
    QCOMPARE(harness.topText("dialogMessage"), QString());
    QVERIFY(saveVisible(page));
    // Request 1 is the save, because the fetch was request 0.
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().at(1).body).object();
    QCOMPARE(sent.value(QStringLiteral("rows")).toArray().size(), 1);
  }

  // The whole box workflow against the real server.
  void importEditSaveAndHistoryOnTheReferenceServer() {
    // The user is added before start(); if start fails, its error string is printed.
    ReferenceServer server;
    QVERIFY(server.addUser(QStringLiteral("maria"), QStringLiteral("pw maria"), QStringLiteral("Μαρία"),
                           QStringLiteral("Νίκα"), QStringLiteral("Χίος"), QStringLiteral("user")));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    TrackingHarness harness(server.address());
    QVERIFY(harness.login(QStringLiteral("maria"), QStringLiteral("pw maria")));
    auto *page = harness.show(new BoxTracking(harness.context));

    // Import a file: five numbers, registered as boxes without a date.
    FilePicker::setNextAnswer(fixture("lo_rules.xlsx"));
    // startImport takes the file from the answer set on FilePicker just above, so no file dialog
    // waits for input.
    page->startImport();
    BoxImportFromFileScreen *importPage = nullptr;
    // Reading the spreadsheet can be slow, hence the 20 second wait for the import screen.
    QTRY_VERIFY_WITH_TIMEOUT(importPage = harness.window.findChild<BoxImportFromFileScreen *>(), 20000);
    QTRY_COMPARE(importPage->model()->rowCount(), 5);
    button(importPage, "completeImportButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(harness.topText("dialogTitle"), QStringLiteral("Επιτυχής καταχώρηση!"), 15000);
    QVERIFY(harness.pressOk());

    button(page, "fetchButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 5, 15000);
    QTRY_VERIFY(!harness.top());
    BoxTrackingModel *model = page->model();
    TrackingTableView *table = page->table();
    // The imported rows already carry this destination office before any edit.
    QCOMPARE(model->index(0, BoxTrackingModel::To).data().toString(), QStringLiteral("Αθήνα"));

    // Two rows selected, an office chosen in a third: all three edited, but
    // none has a date, so there is nothing to save.
    click(table, model->index(0, BoxTrackingModel::Select));
    click(table, model->index(2, BoxTrackingModel::Select));
    QVERIFY(model->setData(model->index(1, BoxTrackingModel::To), QStringLiteral("Λέσβος")));
    QVERIFY(saveVisible(page));
    button(page, "saveButton")->click();
    // None of the edited rows has a date, so there is nothing to upload and save gives a notice
    // instead of the question.
    QCOMPARE(harness.topText("dialogTitle"), QStringLiteral("Δεν έγινε καμία αλλαγή"));
    QVERIFY(harness.pressOk());
    QTRY_VERIFY(!harness.top());

    // A date for a selected row: both selected rows get it.
    click(table, model->index(0, BoxTrackingModel::Date));
    // Clicking a Date cell opens a picker; its okButton accepts the preset value, which the next
    // check shows to be today.
    QTRY_VERIFY(harness.top());
    harness.top()->findChild<QAbstractButton *>(QStringLiteral("okButton"))->click();
    const QString today = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    // Row 2 gets the date because it is selected together with row 0; row 1 is not selected and
    // keeps its placeholder text.
    QTRY_COMPARE(model->index(2, BoxTrackingModel::Date).data().toString(), today);
    QCOMPARE(model->index(1, BoxTrackingModel::Date).data().toString(), QStringLiteral("Επιλέξτε ημ/νία"));
    QTRY_VERIFY(!harness.top());
    QVERIFY(harness.save("box_selections.png"));

    // "Όχι": a warning, the edits stay.
    button(page, "saveButton")->click();
    QCOMPARE(harness.topText("dialogTitle"),
             QStringLiteral("Είστε σίγουροι ότι επιθυμείτε να αποθηκεύσετε τις αλλαγές;"));
    QVERIFY(harness.save("box_confirmation.png"));
    harness.top()->findChild<QAbstractButton *>(QStringLiteral("noButton"))->click();
    QTRY_COMPARE(harness.topText("dialogTitle"), QStringLiteral("Ακυρώσατε την αποθηκεύση"));
    QVERIFY(harness.pressOk());
    QTRY_VERIFY(!harness.top());
    QVERIFY(saveVisible(page));

    // A press outside the question: nothing at all.
    button(page, "saveButton")->click();
    QVERIFY(harness.top());
    // (5, 5) is on the overlay outside the question, so the press closes it with no answer and no
    // follow-up notice.
    QTest::mouseClick(harness.top(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!harness.top());
    QVERIFY(saveVisible(page));

    // "Ναι": the two dated rows are stored; the button goes.
    button(page, "saveButton")->click();
    harness.top()->findChild<QAbstractButton *>(QStringLiteral("yesButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(harness.topText("dialogTitle"), QStringLiteral("Επιτυχής καταχώρηση!"), 15000);
    QVERIFY(harness.pressOk());
    QVERIFY(!saveVisible(page));

    // Another date for the unselected middle row after deselecting: the next
    // save sends it and the earlier rows again; three boxes are then dated.
    click(table, model->index(0, BoxTrackingModel::Select));
    click(table, model->index(2, BoxTrackingModel::Select));
    QVERIFY(model->setData(model->index(1, BoxTrackingModel::Date), QStringLiteral("03-03-2026")));
    QVERIFY(saveVisible(page));
    // Three rows go up: the newly dated middle row and the two saved before, which still count as
    // edited after their save.
    QCOMPARE(page->rows().getDataForUpload().size(), 3);
    button(page, "saveButton")->click();
    harness.top()->findChild<QAbstractButton *>(QStringLiteral("yesButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(harness.topText("dialogTitle"), QStringLiteral("Επιτυχής καταχώρηση!"), 15000);
    QVERIFY(harness.pressOk());
    QTRY_VERIFY(!harness.top());

    // Read while row 0 is still the first imported box, before the pending filter replaces the
    // rows.
    const QString number = page->rows().protocolNumber(0);  // imported, then edited and saved

    // The pending filter: the two boxes still without a date.
    page->handleDateFilter();
    QTRY_VERIFY(harness.top());
    harness.top()->findChild<QAbstractButton *>(QStringLiteral("entry_0"))->click();
    // Of the five boxes, the three dated ones drop out.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 15000);
    for (int row = 0; row < 2; ++row) {
      QVERIFY(!model->index(row, BoxTrackingModel::Date).data(TrackingRole::HasValue).toBool());
      // Rows that arrive from the filter are unselected.
      QVERIFY(!page->rows().state(row).isSelected);
    }

    // The history of a box that changed: its states, oldest first.
    page->handleShowHistory(number);
    // Matches the dialog by object name, because another overlay can be on top while the history
    // loads.
    QTRY_VERIFY_WITH_TIMEOUT(harness.top() && harness.top()->objectName() == u"historyDialog", 15000);
    const auto entries = harness.top()->findChildren<QWidget *>(QStringLiteral("historyEntry"));
    QCOMPARE(entries.size(), 2);
    QVERIFY(harness.save("box_history.png"));
  }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test; the
// moc include supplies the meta-object for a class defined in this .cpp file.
QTEST_MAIN(TestBoxTracking)
#include "test_box_tracking.moc"

/*
 * Qt Test cases drive the daily report tracking page against a scripted HTTP server or a reference
 * server and check what it requests, which dialogs it shows and which rows its model holds. Each
 * test builds its own server and TrackingHarness, and scripted replies are queued before the page
 * acts, so the server always answers in that order. The last test runs a whole day's work on the
 * reference server: submit, fetch, history, spreadsheet import, then an administrator's export
 * that is read back with importProtocolNumbers. The second file has no comments of its own.
 */
#include "core/spreadsheet/protocol_number_import.h"
#include "support/reference_server.h"
#include "support/scripted_http_server.h"
#include "ui/screens/report_tracking_screen/daily_import_from_file_screen.h"
#include "ui/screens/report_tracking_screen/daily_import_model.h"
#include "ui/templates/file_picker_template.h"
#include "tracking_harness.h"
#include "ui/screens/report_tracking_screen/add_new_row.h"
#include "ui/screens/report_tracking_screen/daily_report_tracking.h"
#include "ui/screens/report_tracking_screen/daily_tracking_model.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/templates/text_controller.h"
#include "ui/theme.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Response = ScriptedHttpServer::Response;

// Builds one row in the shape the fetch reply lists. Username, office and date are fixed, so only
// the number and the notes vary.
QJsonObject dailyRow(const QString &number, const QString &notes) {
  return QJsonObject{{QStringLiteral("protocol_number"), number},
                     {QStringLiteral("username"), QStringLiteral("nikos")},
                     {QStringLiteral("office"), QStringLiteral("Σάμος")},
                     {QStringLiteral("date"), QStringLiteral("02/03/2026")},
                     {QStringLiteral("notes"), notes}};
}

// Wraps rows under "data", the key whose rows the page turns into model rows after a fetch.
QJsonObject dataReply(const QJsonArray &rows) {
  return QJsonObject{{QStringLiteral("data"), rows}};
}

// The start of the format error text; the tests append the length of the rejected number, so
// "123456789" expects it followed by "9".
const QString kFormatMessage = QStringLiteral(
    "Ο αριθμός πρωτοκόλλου πρέπει να αποτελείται από είτε από (17 αριθμητικούς χαρακτήρες) είτε "
    "από (16 χαρακτήρες όπου οι 2 πρώτοι είναι \"rq\").\nΟ αριθμός πρωτοκόλλου που δώθηκε έχει "
    "πλήθος χαρακτήρων: ");

}  // namespace

class TestDailyReportTracking : public QObject {
  Q_OBJECT

 private:
  // Finds a tool button by object name and returns null when there is none, which the check for a
  // missing export button relies on.
  QToolButton *button(DailyReportTracking *page, const char *name) {
    return page->findChild<QToolButton *>(QLatin1String(name));
  }

 private Q_SLOTS:
  // Runs once before all tests, so every page and saved screenshot uses the application theme.
  void initTestCase() { Theme::apply(*qApp); }

  void nothingIsRequestedBeforeTheFetchButton() {
    ScriptedHttpServer server;
    TrackingHarness harness(server.address());
    auto *page = harness.show(new DailyReportTracking(harness.context));
    QVERIFY(page);
    // The model holds the entry row even with no data, so an unfetched page counts 1.
    QCOMPARE(page->model()->rowCount(), 1);  // the entry row
    QVERIFY(page->findChild<AddNewProtocolNumber *>());
    QTRY_VERIFY(page->findChild<AddNewProtocolNumber *>()->hasFocus());
    QCOMPARE(button(page, "fetchButton")->toolTip(), QStringLiteral("Λήψη δεδομένων"));
    // Not an administrator: no export button.
    QVERIFY(!button(page, "exportButton"));
    // Gives a stray request time to reach the server before the empty check.
    QTest::qWait(50);
    QVERIFY(server.requests().isEmpty());
    QVERIFY(harness.save("daily_empty.png"));
  }

  void failedLoadShowsFailedViewAndFetchRetries() {
    ScriptedHttpServer server;
    // The held request keeps the page in Loading until answerHeld releases it with a 500.
    server.enqueue(Response::neverAnswer());
    TrackingHarness harness(server.address());
    // Set before the page is built, because the export button only exists for an administrator.
    harness.globalVars.isAdmin = true;
    auto *page = harness.show(new DailyReportTracking(harness.context));
    QVERIFY(button(page, "exportButton"));
    button(page, "fetchButton")->click();
    QCOMPARE(page->loadState(), DailyReportTracking::LoadState::Loading);
    // After the first press the same button becomes a refresh.
    QCOMPARE(button(page, "fetchButton")->toolTip(), QStringLiteral("Ανανέωση"));
    // While loading: the loading view only, no buttons.
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("floatingButtons"))->isVisible());
    QTRY_COMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().at(0).path, QByteArray("/api/corvane/get/daily_tracking"));
    QVERIFY(harness.save("daily_loading.png"));
    QVERIFY(server.answerHeld(Response::json(500, QJsonObject{})));
    QTRY_COMPARE(page->loadState(), DailyReportTracking::LoadState::Failed);
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("failedView"))->isVisible());
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("floatingButtons"))->isVisible());
    QVERIFY(harness.save("daily_failed.png"));

    QJsonArray rows;
    // Numbers are "1234567890123" plus 4000 to 4039, all 17 digits, e.g. i = 0 gives
    // "12345678901234000"; only rows where i is a multiple of 3 get notes.
    for (int i = 0; i < 40; ++i)
      rows.append(dailyRow(QStringLiteral("1234567890123%1").arg(4000 + i),
                           i % 3 ? QString() : QStringLiteral("Σημείωση για τον φάκελο αριθμός %1 με αρκετό κείμενο").arg(i)));
    server.enqueue(Response::json(200, dataReply(rows)));
    button(page, "fetchButton")->click();
    QTRY_COMPARE(page->loadState(), DailyReportTracking::LoadState::Done);
    // 40 fetched rows plus the entry row kept at index 0, so the first fetched row is at 1.
    QCOMPARE(page->model()->rowCount(), 41);
    QCOMPARE(page->model()->index(1, DailyTrackingModel::Number).data(TrackingRole::ProtocolNumber).toString(),
             QStringLiteral("12345678901234000"));
    QVERIFY(harness.save("daily_loaded.png"));
  }

  // Every row has the wrong length for either accepted form; the leading space is counted, so "
  // 12345678" is 9.
  void wrongNumberGivesFormatErrorWithCount_data() {
    QTest::addColumn<QString>("number");
    QTest::newRow("empty") << QString();
    QTest::newRow("9 digits") << QStringLiteral("123456789");
    QTest::newRow("16 digits") << QStringLiteral("1234567890123456");
    QTest::newRow("space counts") << QStringLiteral(" 12345678");
  }
  // The number is checked before any request, and a rejected entry leaves both fields as typed.
  void wrongNumberGivesFormatErrorWithCount() {
    QFETCH(QString, number);
    ScriptedHttpServer server;
    TrackingHarness harness(server.address());
    auto *page = harness.show(new DailyReportTracking(harness.context));
    page->newNumberText()->setText(number);
    page->newNotesText()->setText(QStringLiteral("κάτι"));
    page->findChild<QToolButton *>(QStringLiteral("submitNewRowButton"))->click();
    QCOMPARE(harness.topText("dialogTitle"), QStringLiteral("Λανθασμένος Αρ. πρωτοκόλλου"));
    // For the "16 digits" row the message ends in 16.
    QCOMPARE(harness.topText("dialogMessage"), kFormatMessage + QString::number(number.size()));
    QCOMPARE(page->newNumberText()->text(), number);
    QCOMPARE(page->newNotesText()->text(), QStringLiteral("κάτι"));
    QTest::qWait(50);
    QVERIFY(server.requests().isEmpty());
  }

  // What the page makes of each reply to a submission.
  void submissionOutcomes_data() {
    // Each row gives the reply's status and body, the dialog title and message the page should
    // show, and whether both input fields are emptied.
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("success") << 200 << QJsonObject{{u"code"_s, u"success"_s}}
                             << QStringLiteral("Επιτυχής καταχώρηση!")
                             << QStringLiteral("Ο αριθμός πρωτοκόλου \"RQ12345678901234\" καταχωρήθηκε επιτυχώς")
                             << true;
    // A success with this description is shown as a duplicate and keeps the fields.
    QTest::newRow("nothing changed")
        << 200 << QJsonObject{{u"code"_s, u"success"_s}, {u"description"_s, u"nothing changed"_s}}
        << QStringLiteral("Η καταχώρηση αυτή υπάρχει ήδη") << QStringLiteral("Δεν έγινε καμία αλλαγή")
        << false;
    QTest::newRow("code error") << 200 << QJsonObject{{u"code"_s, u"error"_s}}
                                << QStringLiteral("Αποτυχία καταχώρισης")
                                << QStringLiteral("Η καταχώρηση του αριθμού πρωτοκόλου \"RQ12345678901234\" δεν ήταν επιτυχής.\n")
                                << false;
    // A failing status adds an unknown-error line to the message.
    QTest::newRow("status 500") << 500 << QJsonObject{}
                                << QStringLiteral("Αποτυχία καταχώρισης")
                                << QStringLiteral("Η καταχώρηση του αριθμού πρωτοκόλου \"RQ12345678901234\" δεν ήταν επιτυχής.\nΆγνωστο σφάλμα 001")
                                << false;
  }
  // Types the number with real key presses and submits with Return instead of the submit button.
  void submissionOutcomes() {
    QFETCH(int, status);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(bool, cleared);
    ScriptedHttpServer server;
    server.enqueue(Response::json(status, reply));
    TrackingHarness harness(server.address());
    auto *page = harness.show(new DailyReportTracking(harness.context));
    auto *entry = page->findChild<AddNewProtocolNumber *>();
    entry->setFocus();
    // 16 characters starting with RQ pass the check, since the request is sent.
    QTest::keyClicks(entry, QStringLiteral("RQ12345678901234"));
    page->newNotesText()->setText(QStringLiteral("σημ"));
    QTest::keyClick(entry, Qt::Key_Return);
    QTRY_COMPARE(harness.topText("dialogTitle"), title);
    QCOMPARE(harness.topText("dialogMessage"), message);
    // Only the result dialog is left open.
    QCOMPARE(ModalOverlay::openOverlays(&harness.window).size(), 1);  // loading dialog closed
    QCOMPARE(server.requests().size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().at(0).body).object();
    QCOMPARE(sent.value(QStringLiteral("protocol_number")).toString(), QStringLiteral("RQ12345678901234"));
    // Username and office come from the harness's context, not from the page's fields.
    QCOMPARE(sent.value(QStringLiteral("username")).toString(), QStringLiteral("maria"));
    QCOMPARE(sent.value(QStringLiteral("office")).toString(), QStringLiteral("Χίος"));
    QCOMPARE(sent.value(QStringLiteral("notes")).toString(), QStringLiteral("σημ"));
    // The date sent is today's, in dd/MM/yyyy form.
    QCOMPARE(sent.value(QStringLiteral("date")).toString(),
             QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    // Both fields are emptied only when the row reports true.
    QCOMPARE(page->newNumberText()->text().isEmpty(), cleared);
    QCOMPARE(page->newNotesText()->text().isEmpty(), cleared);
  }

  // The entry field stops at 17 characters, so the 18th key press is dropped.
  void entryRefusesAnEighteenthCharacter() {
    ScriptedHttpServer server;
    TrackingHarness harness(server.address());
    auto *page = harness.show(new DailyReportTracking(harness.context));
    auto *entry = page->findChild<AddNewProtocolNumber *>();
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("123456789012345678"));
    QCOMPARE(page->newNumberText()->text(), QStringLiteral("12345678901234567"));
  }

  void historyFailureShowsTwoDialogs() {
    ScriptedHttpServer server;
    server.enqueue(Response::json(500, QJsonObject{}));
    TrackingHarness harness(server.address());
    auto *page = harness.show(new DailyReportTracking(harness.context));
    page->handleShowHistory(QStringLiteral("12345678901234567"));
    // Both failure dialogs are open at once; the top one has the generic message and the coded one
    // lies beneath it.
    QTRY_COMPARE(ModalOverlay::openOverlays(&harness.window).size(), 2);
    QCOMPARE(harness.topText("dialogMessage"), QStringLiteral("Κάτι πήγε στραβά"));
    QCOMPARE(harness.topText("dialogTitle"), QStringLiteral("Αποτυχία λήψης ιστορικού"));
    // Closing the top dialog shows the one under it.
    QVERIFY(harness.pressOk());
    QTRY_COMPARE(harness.topText("dialogMessage"), QStringLiteral("Άγνωστο σφάλμα 003"));
    QCOMPARE(harness.topText("dialogTitle"), QStringLiteral("Αποτυχία λήψης ιστορικού"));
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().at(0).body).object();
    // The history request body holds only the protocol number.
    QCOMPARE(sent, (QJsonObject{{QStringLiteral("protocol_number"), QStringLiteral("12345678901234567")}}));
  }

  // Add a number, list it, see its history, import a file and register it,
  // then export everything as an administrator and read the file back.
  void wholeDailyWorkflowOnTheReferenceServer() {
    // Two users on the reference server: maria as a plain user and boss as an administrator.
    ReferenceServer server;
    QVERIFY(server.addUser(QStringLiteral("maria"), QStringLiteral("pw maria"), QStringLiteral("Μαρία"),
                           QStringLiteral("Νίκα"), QStringLiteral("Χίος"), QStringLiteral("user")));
    QVERIFY(server.addUser(QStringLiteral("boss"), QStringLiteral("pw boss"), QStringLiteral("Ελένη"),
                           QStringLiteral("Λάμπρου"), QStringLiteral("Σάμος"), QStringLiteral("admin")));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    {
      // Scoped in a block so maria's window and page are gone before the administrator logs in.
      TrackingHarness harness(server.address());
      QVERIFY(harness.login(QStringLiteral("maria"), QStringLiteral("pw maria")));
      auto *page = harness.show(new DailyReportTracking(harness.context));

      page->newNumberText()->setText(QStringLiteral("12345678901234567"));
      page->newNotesText()->setText(QStringLiteral("φάκελος στο ράφι 3"));
      page->findChild<QToolButton *>(QStringLiteral("submitNewRowButton"))->click();
      // The reference server answers for real, so waits get 15 seconds.
      QTRY_COMPARE_WITH_TIMEOUT(harness.topText("dialogTitle"), QStringLiteral("Επιτυχής καταχώρηση!"), 15000);
      QVERIFY(harness.pressOk());
      // The list is not reloaded by a submission.
      QCOMPARE(page->model()->rowCount(), 1);

      // The same row again: nothing changed.
      page->newNumberText()->setText(QStringLiteral("12345678901234567"));
      // Same number and notes as before, so the server changes nothing.
      page->newNotesText()->setText(QStringLiteral("φάκελος στο ράφι 3"));
      page->findChild<QToolButton *>(QStringLiteral("submitNewRowButton"))->click();
      QTRY_COMPARE_WITH_TIMEOUT(harness.topText("dialogTitle"), QStringLiteral("Η καταχώρηση αυτή υπάρχει ήδη"), 15000);
      QVERIFY(harness.pressOk());

      button(page, "fetchButton")->click();
      QTRY_COMPARE_WITH_TIMEOUT(page->loadState(), DailyReportTracking::LoadState::Done, 15000);
      // The entry row plus the one stored row; the repeat added none.
      QCOMPARE(page->model()->rowCount(), 2);
      QCOMPARE(page->model()->index(1, DailyTrackingModel::Notes).data(TrackingRole::Notes).toString(),
               QStringLiteral("φάκελος στο ράφι 3"));

      page->handleShowHistory(QStringLiteral("12345678901234567"));
      QTRY_VERIFY_WITH_TIMEOUT(harness.top() && harness.top()->objectName() == u"historyDialog", 15000);
      // One history entry, because the repeat changed nothing.
      QCOMPARE(harness.top()->findChildren<QWidget *>(QStringLiteral("historyEntry")).size(), 1);
      QVERIFY(harness.save("daily_history.png"));
      harness.top()->findChild<QAbstractButton *>(QStringLiteral("closeButton"))->click();
      QTRY_VERIFY(!harness.top());

      // Import: the file's five numbers go to the server in one request.
      FilePicker::setNextAnswer(QStringLiteral(CORVANE_SPREADSHEET_FIXTURES "/lo_rules.ods"));
      page->startImport();
      DailyImportFromFileScreen *importPage = nullptr;
      // The assignment inside the wait keeps the screen once it exists; reading a spreadsheet gets
      // 20 seconds.
      QTRY_VERIFY_WITH_TIMEOUT(importPage = harness.window.findChild<DailyImportFromFileScreen *>(), 20000);
      QTRY_COMPARE(importPage->model()->rowCount(), 5);
      importPage->findChild<QToolButton *>(QStringLiteral("completeImportButton"))->click();
      QTRY_COMPARE_WITH_TIMEOUT(harness.topText("dialogTitle"), QStringLiteral("Επιτυχής καταχώρηση!"), 15000);
      // A successful import shows an empty message.
      QCOMPARE(harness.topText("dialogMessage"), QString());
      QVERIFY(harness.pressOk());
      button(page, "fetchButton")->click();
      // One row per number and day: the file's 12345678901234567 replaced the one typed.
      QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 6, 15000);
    }

    // A second harness logs in as the administrator on the same server and data.
    TrackingHarness admin(server.address());
    QVERIFY(admin.login(QStringLiteral("boss"), QStringLiteral("pw boss")));
    auto *page = admin.show(new DailyReportTracking(admin.context));
    // The name is today's date plus a fixed suffix, e.g.
    // "02_03_2026_missing_protocol_numbers.xlsx" on 2 March 2026.
    const QString fileName = QDate::currentDate().toString(QStringLiteral("dd_MM_yyyy")) +
                             QStringLiteral("_missing_protocol_numbers.xlsx");
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("assets/generated/") + fileName);
    // Removed first, so the file read back can only be this export.
    QFile::remove(path);
    button(page, "exportButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(admin.top() && admin.top()->objectName() == u"showDownloadedFileDialog", 20000);
    // The dialog's path field shows the path with the platform's separators in its tooltip.
    QCOMPARE(admin.top()->findChild<QWidget *>(QStringLiteral("pathField"))->toolTip(),
             QDir::toNativeSeparators(path));
    // Reads the export with the same routine that imports spreadsheets.
    const ProtocolNumberImport back = importProtocolNumbers(path);
    QCOMPARE(int(back.status), int(ProtocolNumberImport::Status::Imported));
    // Five rows, all from maria's import.
    QCOMPARE(back.entries.size(), 5);
    QStringList numbers;
    for (const ImportedEntry &entry : back.entries) {
      numbers << entry.protocolNumber;
      QCOMPARE(entry.notes, QStringLiteral("maria"));  // the second column is the user
    }
    QVERIFY(numbers.contains(QStringLiteral("12345678901234567")));
    // The trailing space is part of the number stored from the fixture and survives the export.
    QVERIFY(numbers.contains(QStringLiteral("1234567 ")));
    // Leaves no export behind.
    QFile::remove(path);
  }
};

// Creates the application and runs each private slot as a test, in declaration order.
QTEST_MAIN(TestDailyReportTracking)
#include "test_daily_report_tracking.moc"

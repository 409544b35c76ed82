/*
 * Tests importing protocol numbers from a spreadsheet and the two pages that then show the
 * imported rows. import() queues the file chooser's answer, runs importProtocolNumbersFromFile and
 * records each callback in a shared Outcome. The tests poll that Outcome while the checking,
 * refusal and sheet-choice overlays stack on the test window. The page tests build
 * DailyImportFromFileScreen and BoxImportFromFileScreen directly from entries, drive their tables
 * by mouse and keyboard, and parse the JSON text that their finished signal carries. init and
 * cleanup give every test its own window.
 */
#include "core/global_vars.h"
#include "test_window.h"
#include "ui/dialogs/modal_overlay.h"
#include "ui/screens/report_tracking_screen/box_import_from_file_screen.h"
#include "ui/screens/report_tracking_screen/box_tracking_model.h"
#include "ui/screens/report_tracking_screen/daily_import_from_file_screen.h"
#include "ui/screens/report_tracking_screen/daily_import_model.h"
#include "ui/screens/report_tracking_screen/import_protocol_numbers_from_file.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/templates/file_picker_template.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// calls counts callback runs, so a test can require exactly one. entries is what the callback was
// last given, and it stays unset when the import yields nothing.
struct Outcome {
  int calls = 0;
  std::optional<QList<ImportedEntry>> entries;
};

QString fixture(const char *name) {
  // The fixture directory macro and "/" are adjacent string literals, joined at compile time, and
  // the file name is appended at run time.
  return QStringLiteral(CORVANE_SPREADSHEET_FIXTURES "/") + QLatin1String(name);
}

QString topText(QWidget *window, const char *label) {
  // Returns an empty string when there is no overlay or no label with that object name, so the
  // comparison fails with a readable value.
  ModalOverlay *dialog = ModalOverlay::topmost(window);
  auto *found = dialog ? dialog->findChild<QLabel *>(QLatin1String(label)) : nullptr;
  return found ? found->text() : QString();
}

const QString kRefusal = QStringLiteral("Αδυναμία εισαγωγής");

}  // namespace

class TestImportFromFile : public QObject {
  Q_OBJECT

 private:
  QWidget *m_window = nullptr;
  GlobalVars m_vars;

  // Runs the import with `file` as the file chooser's answer.
  std::shared_ptr<Outcome> import(const std::optional<QString> &file) {
    // Shared ownership keeps the Outcome alive for a callback that may run after import() has
    // returned.
    auto outcome = std::make_shared<Outcome>();
    // Set before the import starts, since the import takes its file from the picker; std::nullopt
    // is the answer with no file chosen.
    FilePicker::setNextAnswer(file);
    importProtocolNumbersFromFile(m_window, [outcome](const auto &entries) {
      ++outcome->calls;
      outcome->entries = entries;
    });
    return outcome;
  }

  bool saveWindow(const char *name) {
    // Lets pending layout and paint events run before grabbing.
    QCoreApplication::processEvents();
    return m_window->grab().save(QDir::current().filePath(QLatin1String(name)));
  }

 private Q_SLOTS:
  void initTestCase() {
    Theme::apply(*qApp);
    m_vars.loggedUserName = QStringLiteral("maria");
    m_vars.loggedUserOffice = QStringLiteral("Χίος");
  }
  // Fails at once if no window opens; the assignment inside QVERIFY keeps the window for the test
  // and for cleanup.
  void init() { QVERIFY(m_window = openTestWindow(QSize(1300, 760))); }
  void cleanup() { closeTestWindow(m_window); }

  void noFileChosenShowsNothing() {
    auto outcome = import(std::nullopt);
    // QTRY because the callback may come from the event loop after import() returns.
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(!outcome->entries);
    QVERIFY(ModalOverlay::openOverlays(m_window).isEmpty());
  }

  void refusedFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // Shared tail of the too-many-rows message. Each row prefixes the count found, 2001, which is
    // one above the limit of 2000 that the message states.
    const QString tooMany = QStringLiteral(
        " αριθμοί πρωτοκόλλων.\nΤο μεγίστο πλήθος αριθμών πρωτοκόλλων είναι 2000.\nΜπορείτε να "
        "χωρίσετε τους αριθμούς πρωτοκόλλων σε αρχεία των 2000 και να προσπαθήσετε ξανά");
    QTest::newRow("2001 rows, xlsx") << fixture("lo_rows_2001.xlsx")
                                     << QStringLiteral("Βρέθηκαν 2001") + tooMany;
    QTest::newRow("2001 rows, ods") << fixture("lo_rows_2001.ods")
                                    << QStringLiteral("Βρέθηκαν 2001") + tooMany;
    QTest::newRow("heading row") << fixture("lo_heading.ods")
                                 << QStringLiteral("Η τιμή \"Αρ. Πρωτοκόλλου\" που βρέθηκε στο "
                                                   "αρχείο δεν είναι αποδεκτική");
  }
  void refusedFiles() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    // Guards against an empty fixture path turning the row into a different case.
    QVERIFY(!file.isEmpty());
    auto outcome = import(file);
    // The still checking dialog, with its hourglass, while the file is read.
    QTRY_VERIFY(ModalOverlay::topmost(m_window));
    QCOMPARE(topText(m_window, "dialogMessage"),
             QStringLiteral("Γίνεται έλεγχος του αρχείου\nΠαρακαλώ περιμένετε"));
    // The checking overlay carries a label named loadingHourglass.
    QVERIFY(ModalOverlay::topmost(m_window)->findChild<QLabel *>(QStringLiteral("loadingHourglass")));
    // Reading a spreadsheet may take long, so the wait allows up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QVERIFY(!outcome->entries);
    // Only the refusal is left open.
    QCOMPARE(ModalOverlay::openOverlays(m_window).size(), 1);
    QCOMPARE(topText(m_window, "dialogTitle"), kRefusal);
    QCOMPARE(topText(m_window, "dialogMessage"), message);
  }

  void acceptedFileGivesEntriesInOrder_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << fixture("lo_rules.xlsx");
    QTest::newRow("ods") << fixture("lo_rules.ods");
  }
  void acceptedFileGivesEntriesInOrder() {
    QFETCH(QString, file);
    auto outcome = import(file);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    QVERIFY(outcome->entries);
    // Entries in file order. Letter case and the trailing space of "1234567 " stay as read, and
    // rows without notes carry an empty QString.
    const QList<ImportedEntry> expected = {
        {QStringLiteral("12345678901234567"), QStringLiteral("πρώτη")},
        {QStringLiteral("RQ12345678901234"), QString()},
        {QStringLiteral("rq12345678901234"), QString()},
        {QStringLiteral("1234567 "), QStringLiteral("space after, 8 characters")},
        {QStringLiteral("12345678"), QStringLiteral("γραμμή ένα")},
    };
    QCOMPARE(*outcome->entries, expected);
    // After a successful import, no overlay is left open.
    QVERIFY(ModalOverlay::openOverlays(m_window).isEmpty());
  }

  void severalSheetsAskWhichOverTheCheckingDialog_data() {
    QTest::addColumn<bool>("pick");
    QTest::newRow("second sheet picked") << true;
    QTest::newRow("none picked") << false;
  }
  void severalSheetsAskWhichOverTheCheckingDialog() {
    QFETCH(bool, pick);
    auto outcome = import(fixture("lo_two_sheets.xlsx"));
    QTRY_VERIFY_WITH_TIMEOUT(ModalOverlay::topmost(m_window) &&
                                 ModalOverlay::topmost(m_window)->objectName() == u"multiSelectDialog",
                             20000);
    // The checking dialog stays open underneath the sheet chooser, as the first of the two open
    // overlays.
    QCOMPARE(ModalOverlay::openOverlays(m_window).size(), 2);
    QCOMPARE(ModalOverlay::openOverlays(m_window).first()->objectName(), QStringLiteral("loadingDialog"));
    QVERIFY(saveWindow("import_sheet_choice.png"));
    ModalOverlay *chooser = ModalOverlay::topmost(m_window);
    auto *button = chooser->findChild<QAbstractButton *>(pick ? QStringLiteral("entry_1")
                                                              : QStringLiteral("cancelButton"));
    QVERIFY(button);
    // The label is only compared when a sheet is picked; entry_1 must then read "Δεύτερο".
    QCOMPARE(pick ? button->text() : QStringLiteral("Δεύτερο"), QStringLiteral("Δεύτερο"));
    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000);
    // Both picking and cancelling close the chooser and the checking dialog.
    QVERIFY(ModalOverlay::openOverlays(m_window).isEmpty());
    if (!pick) {
      QVERIFY(!outcome->entries);
      return;
    }
    QVERIFY(outcome->entries);
    // The second sheet gives a single entry, number "1234567" with note "b".
    QCOMPARE(*outcome->entries, (QList<ImportedEntry>{{QStringLiteral("1234567"), QStringLiteral("b")}}));
  }

  void dailyPageSharesNotesPerNumberAndReturnsEveryRow() {
    auto *page = new DailyImportFromFileScreen(
        m_vars, {{QStringLiteral("12345678901234567"), QStringLiteral("πρώτη")},
                 {QStringLiteral("RQ12345678901234"), QString()},
                 {QStringLiteral("12345678901234567"), QStringLiteral("δεύτερη")}});
    std::optional<QString> result;
    int finished = 0;
    // finished carries the JSON text on completion and std::nullopt on cancel, as
    // cancelReturnsNothing checks.
    connect(page, &DailyImportFromFileScreen::finished, this, [&](const std::optional<QString> &json) {
      ++finished;
      result = json;
    });
    page->setParent(m_window);
    page->setGeometry(m_window->rect());
    page->show();
    auto *waiting = page->findChild<QLabel *>(QStringLiteral("importWaitingText"));
    // The waiting text shows until the rows arrive.
    QVERIFY(waiting->isVisible());
    QVERIFY(saveWindow("daily_import_waiting.png"));
    // Rows load asynchronously; all three arrive, including the repeated number.
    QTRY_COMPARE(page->model()->rowCount(), 3);
    QVERIFY(!waiting->isVisible());
    // The later entry's notes are the number's notes field.
    QCOMPARE(page->model()->index(0, DailyImportModel::Notes).data().toString(), QStringLiteral("δεύτερη"));

    // Typing in the notes of the third row: both rows of that number follow.
    auto *table = page->findChild<TrackingTableView *>(QStringLiteral("dailyImportTable"));
    // Row 2 is the second entry of 12345678901234567, so editing its notes also changes row 0.
    const QModelIndex notes = page->model()->index(2, DailyImportModel::Notes);
    // Clicking the centre of the notes cell opens the editor that is looked up next.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(notes).center());
    auto *editor = table->viewport()->findChild<QLineEdit *>(QStringLiteral("notesEditor"));
    QVERIFY(editor);
    // Selecting everything first makes the typed text replace "δεύτερη" instead of being added to
    // it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("typed"));
    // The date column shows today once its clock has ticked.
    QTRY_COMPARE(page->model()->index(1, DailyImportModel::Date).data().toString(),
                 QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    QVERIFY(saveWindow("daily_import.png"));

    // The completion button emits finished before click() returns, so the count is checked right
    // away.
    page->findChild<QToolButton *>(QStringLiteral("completeImportButton"))->click();
    QCOMPARE(finished, 1);
    QVERIFY(result);
    const QJsonArray rows = QJsonDocument::fromJson(result->toUtf8()).array();
    QCOMPARE(rows.size(), 3);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    // Rows 0 and 2 share the typed notes, and row 1, which had no notes, sends no text.
    const QStringList notesSent = {rows[0][u"notes"].toString(), rows[1][u"notes"].toString(),
                                   rows[2][u"notes"].toString()};
    QCOMPARE(notesSent, (QStringList{QStringLiteral("typed"), QString(), QStringLiteral("typed")}));
    for (const QJsonValue &row : rows) {
      // Exactly five keys per row; username and office come from m_vars, and date is today in
      // dd/MM/yyyy.
      QCOMPARE(row.toObject().keys().size(), 5);
      QCOMPARE(row[u"username"].toString(), QStringLiteral("maria"));
      QCOMPARE(row[u"office"].toString(), QStringLiteral("Χίος"));
      QCOMPARE(row[u"date"].toString(), today);
    }
    // The number is sent as read, letters included.
    QCOMPARE(rows[1][u"protocol_number"].toString(), QStringLiteral("RQ12345678901234"));
  }

  void pagesWithoutEntriesKeepWaitingAndReturnAnEmptyList() {
    auto *page = new BoxImportFromFileScreen(m_vars, {});
    std::optional<QString> result;
    connect(page, &BoxImportFromFileScreen::finished, this,
            [&](const std::optional<QString> &json) { result = json; });
    page->setParent(m_window);
    page->show();
    // A fixed wait of 450 ms; with no entries, the waiting text never goes away.
    QTest::qWait(450);
    QVERIFY(page->findChild<QLabel *>(QStringLiteral("importWaitingText"))->isVisible());
    page->findChild<QToolButton *>(QStringLiteral("completeImportButton"))->click();
    // No entries give the JSON text "[]", not std::nullopt.
    QCOMPARE(result, std::optional<QString>(QStringLiteral("[]")));
  }

  void boxPageBulkEditsWithoutMarksAndCancel() {
    auto *page = new BoxImportFromFileScreen(
        m_vars, {{QStringLiteral("1234567"), QStringLiteral("α")},
                 {QStringLiteral("12345678"), QString()},
                 {QStringLiteral("7654321"), QStringLiteral("γ")}});
    QList<std::optional<QString>> results;
    connect(page, &BoxImportFromFileScreen::finished, this,
            [&](const std::optional<QString> &json) { results.append(json); });
    page->setParent(m_window);
    page->setGeometry(m_window->rect());
    page->show();
    QTRY_COMPARE(page->model()->rowCount(), 3);
    BoxTrackingModel *model = page->model();
    TrackingTableView *table = page->table();
    for (int row = 0; row < 3; ++row) {
      // Every row starts with Αθήνα as destination and a placeholder in place of a date.
      QCOMPARE(model->index(row, BoxTrackingModel::To).data().toString(), QStringLiteral("Αθήνα"));
      QCOMPARE(model->index(row, BoxTrackingModel::Date).data().toString(), QStringLiteral("Επιλέξτε ημ/νία"));
    }
    // Rows 0 and 2 selected with their check boxes; a click outside the
    // controls of row 2 toggles it too (off and on again).
    const auto click = [table](const QModelIndex &index) {
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    };
    // Row 0 is selected through its Select cell, row 2 through its User cell.
    click(model->index(0, BoxTrackingModel::Select));
    click(model->index(2, BoxTrackingModel::User));
    QVERIFY(page->rows().state(0).isSelected);
    QVERIFY(page->rows().state(2).isSelected);
    QVERIFY(!page->rows().state(1).isSelected);
    // Space on a row's cell toggles it from the keyboard, on and off again.
    table->setFocus();
    // Space acts on the current index's row, here row 1, which was not selected before.
    table->setCurrentIndex(model->index(1, BoxTrackingModel::User));
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(page->rows().state(1).isSelected);
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(!page->rows().state(1).isSelected);

    // A date clicked in row 0: the chooser opens; its answer goes to 0 and 2.
    click(model->index(0, BoxTrackingModel::Date));
    QTRY_VERIFY(ModalOverlay::topmost(m_window));
    QCOMPARE(ModalOverlay::topmost(m_window)->objectName(), QStringLiteral("datePicker"));
    // Accepting the picker unchanged yields today's date.
    ModalOverlay::topmost(m_window)->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    // The box model shows dates as dd-MM-yyyy, while the daily page shows dd/MM/yyyy.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    // Row 2 gets the date through the bulk edit, so QTRY waits for it; row 1 was unselected and
    // keeps the placeholder.
    QTRY_COMPARE(model->index(2, BoxTrackingModel::Date).data().toString(), today);
    QCOMPARE(model->index(0, BoxTrackingModel::Date).data().toString(), today);
    QCOMPARE(model->index(1, BoxTrackingModel::Date).data().toString(), QStringLiteral("Επιλέξτε ημ/νία"));
    // An office chosen from the list of the unselected row: all three.
    click(model->index(1, BoxTrackingModel::To));
    QComboBox *chooser = nullptr;
    // The assignment inside QTRY_VERIFY is retried until the office editor exists.
    QTRY_VERIFY((chooser = table->findChild<QComboBox *>(QStringLiteral("officeChooser"))));
    // Eleven offices to choose from, with the row's current Αθήνα preselected.
    QCOMPARE(chooser->count(), 11);
    QCOMPARE(chooser->currentText(), QStringLiteral("Αθήνα"));
    QTRY_VERIFY(chooser->view()->isVisible());
    chooser->view()->setCurrentIndex(chooser->model()->index(chooser->findText(QStringLiteral("Σάμος")), 0));
    // Return in the popup list commits the highlighted office.
    QTest::keyClick(chooser->view(), Qt::Key_Return);
    for (int row = 0; row < 3; ++row)
      QTRY_COMPARE(model->index(row, BoxTrackingModel::To).data().toString(), QStringLiteral("Σάμος"));
    // Bulk edits leave neither unsaved changes nor edited marks on any row.
    QVERIFY(!page->rows().hasUnsavedChanges());
    for (int row = 0; row < 3; ++row) QVERIFY(!page->rows().state(row).hasBeenEdited);
    QVERIFY(saveWindow("box_import.png"));

    page->findChild<QToolButton *>(QStringLiteral("completeImportButton"))->click();
    QCOMPARE(results.size(), 1);
    const QJsonArray rows = QJsonDocument::fromJson(results.first()->toUtf8()).array();
    QCOMPARE(rows.size(), 3);
    // Row 1 never got a date, so its JSON keeps the "date" key with a null value.
    QVERIFY(rows[1].toObject().contains(QStringLiteral("date")));
    QVERIFY(rows[1][u"date"].isNull());
    QCOMPARE(rows[0][u"date"].toString(), today);
    // delivery_from is the logged-in user's office from m_vars.
    QCOMPARE(rows[2][u"delivery_from"].toString(), QStringLiteral("Χίος"));
    QCOMPARE(rows[2][u"notes"].toString(), QStringLiteral("γ"));
    // Box rows carry six keys, one more than daily rows.
    QCOMPARE(rows[0].toObject().keys().size(), 6);
  }

  void cancelReturnsNothing() {
    auto *page = new DailyImportFromFileScreen(m_vars, {{QStringLiteral("1234567"), QString()}});
    QList<std::optional<QString>> results;
    connect(page, &DailyImportFromFileScreen::finished, this,
            [&](const std::optional<QString> &json) { results.append(json); });
    // The QPointer turns null once the cancelled page has been deleted.
    QPointer<DailyImportFromFileScreen> guard(page);
    page->setParent(m_window);
    page->show();
    page->findChild<QToolButton *>(QStringLiteral("cancelImportButton"))->click();
    QCOMPARE(results.size(), 1);
    QVERIFY(!results.first());
    // QTRY because the page is deleted later through the event loop, not inside click().
    QTRY_VERIFY(!guard);
  }
};

QTEST_MAIN(TestImportFromFile)
#include "test_import_from_file.moc"

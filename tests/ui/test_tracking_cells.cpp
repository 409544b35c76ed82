/*
 * Tests cells of the daily tracking screen: shortening the notes preview and opening the full
 * text, a notes column delegate that opens text only for non-empty notes, the protocol-number
 * delegate's history button and read-only box, the current-date label driven by a pinned clock,
 * and the new-number field's length cap and submit on Enter. Each test builds its widgets in a
 * fresh test window. cleanup unpins the clock before closing the window, so a pinned time never
 * carries over into the next test.
 */
#include "core/clock.h"
#include "test_window.h"
#include "ui/dialogs/modal_overlay.h"
#include "ui/screens/report_tracking_screen/add_new_row.h"
#include "ui/screens/report_tracking_screen/daily_tracking_model.h"
#include "ui/screens/report_tracking_screen/notes_data_cell.h"
#include "ui/screens/report_tracking_screen/protocol_number_data_cell.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/templates/text_controller.h"
#include "ui/theme.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

class TestTrackingCells : public QObject {
  Q_OBJECT

 private:
  QWidget *m_window = nullptr;

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }
  void init() { QVERIFY(m_window = openTestWindow(QSize(1000, 600))); }
  void cleanup() {
    Clock::unpin();
    closeTestWindow(m_window);
  }

  void notesPreviewIsCutInsideAWordAndOpensTheWholeText() {
    const QString notes = QStringLiteral("Ηλεκτρομηχανολογικός_φάκελος_χωρίς_κενά_πουθενά και συνέχεια");
    const QFontMetrics metrics(Theme::font(14));
    // The preview is fitted to the cell's boxWidth in a 14 px theme font.
    const QString shown = NotesDataCell::preview(notes, metrics, NotesDataCell::boxWidth);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(shown.size() > 2);
    // Cut inside the first word: no word end was needed.
    QVERIFY(notes.startsWith(shown.chopped(1)));
    QVERIFY(!shown.chopped(1).contains(u' '));
    QVERIFY(metrics.horizontalAdvance(shown) <= NotesDataCell::boxWidth);

    auto *cell = new NotesDataCell(notes, m_window);
    cell->show();
    QCOMPARE(cell->toolTip(), QStringLiteral("Πατήστε για να δείτε περισσότερα"));
    QTest::mouseClick(cell, Qt::LeftButton);
    // Waits until an overlay is on top of the window before looking inside it for the full-text
    // view.
    QTRY_VERIFY(ModalOverlay::topmost(m_window));
    auto *view = ModalOverlay::topmost(m_window)->findChild<QTextEdit *>(QStringLiteral("fullTextView"));
    QVERIFY(view);
    QCOMPARE(view->toPlainText(), notes);
  }

  // In the table: a click on notes opens them in full; empty notes open nothing.
  void notesColumnOpensTheFullTextOnlyWhenThereAreNotes() {
    auto *table = new TrackingTableView(m_window);
    auto *model = new DailyTrackingModel(QStringLiteral("maria"), QStringLiteral("Χίος"), table);
    table->setModel(model);
    table->setItemDelegateForColumn(DailyTrackingModel::Notes, new NotesDelegate(m_window, table));
    table->setColumnWidths({150, 100, 100, 100});
    table->resize(900, 400);
    table->show();
    const QString longNotes(300, u'x');
    // The test addresses these rows from index 1, so row 1 holds the 300-character notes and row 2
    // the empty ones.
    model->setRows(QJsonArray{
        QJsonObject{{QStringLiteral("protocol_number"), QStringLiteral("1234567")},
                    {QStringLiteral("notes"), longNotes}},
        QJsonObject{{QStringLiteral("protocol_number"), QStringLiteral("7654321")},
                    {QStringLiteral("notes"), QString()}}});
    const auto clickNotes = [&](int row) {
      const QModelIndex index = model->index(row, DailyTrackingModel::Notes);
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    };
    // No overlay is expected, so there is nothing to wait for; a short fixed wait gives a wrongly
    // opened one time to appear.
    clickNotes(2);
    QTest::qWait(50);
    QVERIFY(!ModalOverlay::topmost(m_window));
    clickNotes(1);
    QTRY_VERIFY(ModalOverlay::topmost(m_window));
    QCOMPARE(ModalOverlay::topmost(m_window)->findChild<QTextEdit *>()->toPlainText(), longNotes);
  }

  void historyButtonAsksForTheRowsNumber() {
    auto *table = new TrackingTableView(m_window);
    auto *model = new DailyTrackingModel(QStringLiteral("maria"), QStringLiteral("Χίος"), table);
    table->setModel(model);
    auto *numbers = new ProtocolNumberDelegate(true, table);
    table->setItemDelegateForColumn(DailyTrackingModel::Number, numbers);
    table->setColumnWidths({290, 100, 100, 100});
    table->resize(900, 400);
    table->show();
    // The number is 16 characters long.
    model->setRows(QJsonArray{QJsonObject{{QStringLiteral("protocol_number"), QStringLiteral("rq12345678901234")}}});
    QStringList asked;
    connect(numbers, &ProtocolNumberDelegate::historyRequested, this,
            [&](const QString &number) { asked << number; });
    const QRect cell = table->visualRect(model->index(1, DailyTrackingModel::Number));
    // Clicks the centre of the history button, using the rectangle the delegate computes for this
    // cell.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, numbers->buttonRect(cell).center());
    QCOMPARE(asked, QStringList{QStringLiteral("rq12345678901234")});
    // A click on the number opens a read-only box: it can be selected, not changed.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, numbers->boxRect(cell).center());
    auto *box = table->viewport()->findChild<ProtocolNumberDataCell *>();
    QVERIFY(box);
    QVERIFY(box->isReadOnly());
    QCOMPARE(box->text(), QStringLiteral("rq12345678901234"));
    // Typing leaves the text unchanged, and asked stays at one entry, so a click on the box does
    // not request history.
    QTest::keyClicks(box, QStringLiteral("9"));
    QCOMPARE(box->text(), QStringLiteral("rq12345678901234"));
    QCOMPARE(asked.size(), 1);
  }

  void currentDateIsEmptyForASecondThenFollowsTheClock() {
    // Pinned one second before midnight, so the later step can move the clock into the next day.
    Clock::pin(QDateTime(QDate(2026, 3, 4), QTime(23, 59, 59)));
    auto *date = new GetCurrentDate(m_window);
    date->show();
    // The label starts empty and is only filled once the 1000 ms timer fires.
    QCOMPARE(date->text(), QString());
    QVERIFY(date->autoUpdateDate()->isActive());
    QCOMPARE(date->autoUpdateDate()->interval(), 1000);
    // The date is shown as day/month/year; the 3000 ms timeout allows for at least one timer tick.
    QTRY_COMPARE_WITH_TIMEOUT(date->text(), QStringLiteral("04/03/2026"), 3000);
    Clock::pin(QDateTime(QDate(2026, 3, 5), QTime(0, 0, 0)));
    QTRY_COMPARE_WITH_TIMEOUT(date->text(), QStringLiteral("05/03/2026"), 3000);
    date->hide();
    // Hiding the label stops its timer.
    QVERIFY(!date->autoUpdateDate()->isActive());
  }

  void newNumberFieldKeepsSeventeenCharactersAndSubmitsOnEnter() {
    TextController text;
    int submitted = 0;
    auto *field = new AddNewProtocolNumber(&text, [&] { ++submitted; }, m_window);
    field->show();
    QTRY_VERIFY(field->hasFocus());
    // 18 characters are typed and only the first 17 are kept in the controller.
    QTest::keyClicks(field, QStringLiteral("rq3456789012345678"));
    QCOMPARE(text.text(), QStringLiteral("rq345678901234567"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(submitted, 1);
    // Enter submits exactly once and takes focus away from the field.
    QVERIFY(!field->hasFocus());
    // Clearing the controller empties the field, so the field follows the controller's text.
    text.clear();
    QCOMPARE(field->text(), QString());
  }
};

QTEST_MAIN(TestTrackingCells)
#include "test_tracking_cells.moc"

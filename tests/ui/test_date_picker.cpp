#include "core/clock.h"
#include "ui/dialogs/date_picker.h"
#include "ui/dialogs/date_range_picker.h"
#include "ui/test_window.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

namespace {

// Clicks the cell of `day` on the calendar's current page, as a user would.
void clickDay(QCalendarWidget *calendar, const QDate &day) {
  calendar->setCurrentPage(day.year(), day.month());
  auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
  QVERIFY(view);
  const QString number = QString::number(day.day());
  // Days of the neighbouring months share the page: an early day number may
  // repeat at the end (next month), a late one at the start (previous month).
  QModelIndex found;
  const QAbstractItemModel *model = view->model();
  for (int row = 1; row < model->rowCount(); ++row) {
    for (int column = 0; column < model->columnCount(); ++column) {
      const QModelIndex index = model->index(row, column);
      if (index.data().toString() != number) continue;
      if (!found.isValid() || day.day() >= 15) found = index;
    }
  }
  QVERIFY2(found.isValid(), qPrintable(day.toString()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found).center());
}

// The cell of `day` on the calendar's current page (which may show it as a
// day of the month before or after), in the view's viewport.
QRect dayCell(QCalendarWidget *calendar, const QDate &day) {
  auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
  if (!view) return {};
  const QDate shown(calendar->yearShown(), calendar->monthShown(), 1);
  // A day number appears at most twice: first as the earlier month's, last
  // as the later month's.
  const bool last = day > shown.addMonths(1).addDays(-1) ||
                    (day.month() == shown.month() && day.year() == shown.year() && day.day() >= 15);
  const QString number = QString::number(day.day());
  QModelIndex found;
  const QAbstractItemModel *model = view->model();
  for (int row = 1; row < model->rowCount(); ++row) {
    for (int column = 0; column < model->columnCount(); ++column) {
      const QModelIndex index = model->index(row, column);
      if (index.data().toString() != number) continue;
      if (!found.isValid() || last) found = index;
    }
  }
  return found.isValid() ? view->visualRect(found) : QRect();
}

// Clicks `day` where the current page shows it.
void clickShownDay(QCalendarWidget *calendar, const QDate &day) {
  auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, dayCell(calendar, day).center());
}

// The darkest grey level of the drawn cell of `day`: a day that can be
// picked is written in near-black, a greyed one in light grey.
int darkestIn(QCalendarWidget *calendar, const QDate &day) {
  auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
  const QImage image = view->viewport()->grab().toImage();
  const QRect cell = dayCell(calendar, day);
  int darkest = 255;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x)
      darkest = qMin(darkest, qGray(image.pixel(x, y)));
  return darkest;
}

// Every text a user can read in `root`: labels, buttons, tooltips, names, menus.
QStringList visibleTexts(const QWidget *root) {
  QStringList texts;
  for (const QWidget *widget : root->findChildren<QWidget *>()) {
    texts << widget->toolTip() << widget->accessibleName();
    if (auto *label = qobject_cast<const QLabel *>(widget)) texts << label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget)) texts << button->text();
    for (const QAction *action : widget->actions()) texts << action->text() << action->toolTip();
    if (auto *menu = qobject_cast<const QMenu *>(widget))
      for (const QAction *action : menu->actions()) texts << action->text();
  }
  texts.removeAll(QString());
  return texts;
}

// Latin words other than digits and punctuation: what an untranslated Qt text looks like.
QStringList latinTexts(const QStringList &texts) {
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  return texts.filter(latin);
}

struct Recorder {
  int calls = 0;
  std::optional<QString> date;
  std::optional<DateRange> range;
};

}  // namespace

class TestDatePicker : public QObject {
  Q_OBJECT

 private:
  QWidget *m_window = nullptr;
  // Answers arrive here; a member, because cleanup() closes dialogs a test left open.
  Recorder recorder;

  QCalendarWidget *calendarOf(ModalOverlay *overlay) {
    return overlay->findChild<QCalendarWidget *>(QStringLiteral("calendar"));
  }
  QPushButton *button(ModalOverlay *overlay, const char *name) {
    return overlay->findChild<QPushButton *>(QLatin1StringView(name));
  }
  ModalOverlay *openDatePicker() {
    return datePicker(m_window, [this](const std::optional<QString> &date) {
      ++recorder.calls;
      recorder.date = date;
    });
  }
  ModalOverlay *openRangePicker() {
    return dateRangePicker(m_window, [this](const std::optional<DateRange> &range) {
      ++recorder.calls;
      recorder.range = range;
    });
  }
  // Closes the way the row says: "cancel", "outside" or "escape".
  void dismiss(ModalOverlay *overlay, const QString &how) {
    if (how == u"cancel") {
      QTest::mouseClick(button(overlay, "cancelButton"), Qt::LeftButton);
    } else if (how == u"outside") {
      QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    } else {
      // Sent where the user's key press goes: the widget holding the focus.
      QWidget *focus = QApplication::focusWidget();
      QVERIFY(focus && overlay->isAncestorOf(focus));
      QTest::keyClick(focus, Qt::Key_Escape);
    }
  }

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }

  void init() {
    recorder = {};
    Clock::pinToday(QDate(2022, 6, 15));
    m_window = openTestWindow({900, 700});
    QVERIFY(m_window);
  }

  void cleanup() {
    closeTestWindow(m_window);
    Clock::unpin();
  }

  void offersFiveYearsBackToNextNewYear_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("earliest");
    QTest::addColumn<QDate>("latest");
    QTest::newRow("mid 2022") << QDate(2022, 6, 15) << QDate(2017, 1, 1) << QDate(2023, 1, 1);
    QTest::newRow("new year's day") << QDate(2024, 1, 1) << QDate(2019, 1, 1) << QDate(2025, 1, 1);
    QTest::newRow("new year's eve")
        << QDate(2021, 12, 31) << QDate(2016, 1, 1) << QDate(2022, 1, 1);
  }
  void offersFiveYearsBackToNextNewYear() {
    QFETCH(QDate, today);
    QFETCH(QDate, earliest);
    QFETCH(QDate, latest);
    Clock::pinToday(today);
    ModalOverlay *overlay = openDatePicker();
    QCOMPARE(overlay->objectName(), QStringLiteral("datePicker"));
    QVERIFY(overlay->isVisible());
    QCalendarWidget *calendar = calendarOf(overlay);
    QVERIFY(calendar);
    QCOMPARE(calendar->minimumDate(), earliest);
    QCOMPARE(calendar->maximumDate(), latest);
    QCOMPARE(calendar->selectedDate(), today);
    QCOMPARE(calendar->yearShown(), today.year());
    QCOMPARE(calendar->monthShown(), today.month());
    // Days outside the bounds cannot be chosen.
    calendar->setSelectedDate(earliest.addDays(-1));
    QCOMPARE(calendar->selectedDate(), earliest);
    calendar->setSelectedDate(latest.addDays(1));
    QCOMPARE(calendar->selectedDate(), latest);
    QCOMPARE(recorder.calls, 0);
  }

  void choosingADayReturnsItFormatted() {
    ModalOverlay *overlay = openDatePicker();
    QPointer<ModalOverlay> guard(overlay);
    clickDay(calendarOf(overlay), QDate(2021, 2, 3));
    QCOMPARE(calendarOf(overlay)->selectedDate(), QDate(2021, 2, 3));
    QCOMPARE(recorder.calls, 0);  // a click alone chooses nothing yet
    QTest::mouseClick(button(overlay, "okButton"), Qt::LeftButton);
    QCOMPARE(recorder.calls, 1);
    QCOMPARE(recorder.date, std::optional<QString>(QStringLiteral("03-02-2021")));
    QVERIFY(!overlay->isOpen());
    QTRY_VERIFY(guard.isNull());  // the dialog is gone, and no second answer came
    QCOMPARE(recorder.calls, 1);
  }

  void enterConfirmsTheDayUnderTheCursor() {
    ModalOverlay *overlay = openDatePicker();
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && calendarOf(overlay)->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Right);  // 16 June
    QTest::keyClick(focus, Qt::Key_Return);
    QCOMPARE(recorder.calls, 1);
    QCOMPARE(recorder.date, std::optional<QString>(QStringLiteral("16-06-2022")));
  }

  void closingWithoutConfirmingReturnsNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Ακύρωση") << QStringLiteral("cancel");
    QTest::newRow("press outside") << QStringLiteral("outside");
    QTest::newRow("Escape") << QStringLiteral("escape");
  }
  void closingWithoutConfirmingReturnsNothing() {
    QFETCH(QString, how);
    recorder.date = QStringLiteral("untouched");
    ModalOverlay *overlay = openDatePicker();
    QPointer<ModalOverlay> guard(overlay);
    clickDay(calendarOf(overlay), QDate(2021, 2, 3));  // a day was picked but not confirmed
    dismiss(overlay, how);
    QCOMPARE(recorder.calls, 1);
    QCOMPARE(recorder.date, std::nullopt);
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(recorder.calls, 1);
  }

  void speaksGreekOnly() {
    ModalOverlay *overlay = openDatePicker();
    QCalendarWidget *calendar = calendarOf(overlay);
    QCOMPARE(button(overlay, "okButton")->text(), QStringView(u"\u039F\u039A").toString());
    QCOMPARE(button(overlay, "cancelButton")->text(), QStringLiteral("Ακύρωση"));
    auto *month = calendar->findChild<QAbstractButton *>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(month);
    QCOMPARE(month->text(), QStringLiteral("Ιούνιος"));
    auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    // Weeks start on Monday, named in Greek.
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("Δευ"));
    const QStringList english = latinTexts(visibleTexts(overlay));
    QVERIFY2(english.isEmpty(), qPrintable(english.join(u" | ")));
  }

  void rangeOffers2020ToNextNewYear() {
    ModalOverlay *overlay = openRangePicker();
    QCOMPARE(overlay->objectName(), QStringLiteral("dateRangePicker"));
    QCalendarWidget *calendar = calendarOf(overlay);
    QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
    QCOMPARE(calendar->maximumDate(), QDate(2023, 1, 1));
    QCOMPARE(calendar->yearShown(), 2022);
    QCOMPARE(calendar->monthShown(), 6);
    QVERIFY(!button(overlay, "okButton")->isEnabled());  // nothing picked yet
    const QStringList english = latinTexts(visibleTexts(overlay));
    QVERIFY2(english.isEmpty(), qPrintable(english.join(u" | ")));
  }

  void rangeReturnsFirstAndLastDay_data() {
    QTest::addColumn<QList<QDate>>("clicks");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    const QDate march3(2022, 3, 3), march7(2022, 3, 7);
    QTest::newRow("in order") << QList<QDate>{march3, march7} << march3 << march7;
    QTest::newRow("later day first") << QList<QDate>{march7, march3} << march3 << march7;
    QTest::newRow("one day, once") << QList<QDate>{march3} << march3 << march3;
    QTest::newRow("one day, twice") << QList<QDate>{march3, march3} << march3 << march3;
    QTest::newRow("third press starts anew")
        << QList<QDate>{march3, march7, QDate(2021, 12, 30), QDate(2022, 1, 2)}
        << QDate(2021, 12, 30) << QDate(2022, 1, 2);
    QTest::newRow("across the whole range") << QList<QDate>{QDate(2020, 1, 1), QDate(2023, 1, 1)}
                                            << QDate(2020, 1, 1) << QDate(2023, 1, 1);
  }
  void rangeReturnsFirstAndLastDay() {
    QFETCH(QList<QDate>, clicks);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    ModalOverlay *overlay = openRangePicker();
    for (const QDate &day : clicks) clickDay(calendarOf(overlay), day);
    QCOMPARE(recorder.calls, 0);
    auto *from = overlay->findChild<QLabel *>(QStringLiteral("fromLabel"));
    QVERIFY(from->text().contains(first.toString(QStringLiteral("dd-MM-yyyy"))));
    const QStringList english = latinTexts(visibleTexts(overlay));
    QVERIFY2(english.isEmpty(), qPrintable(english.join(u" | ")));
    QTest::mouseClick(button(overlay, "okButton"), Qt::LeftButton);
    QCOMPARE(recorder.calls, 1);
    QVERIFY(recorder.range.has_value());
    QCOMPARE(recorder.range->first, first);
    QCOMPARE(recorder.range->second, last);
  }

  void rangeCanBePickedWithTheKeyboard() {
    ModalOverlay *overlay = openRangePicker();
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && calendarOf(overlay)->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Right);  // 16 June
    QTest::keyClick(focus, Qt::Key_Return);
    QTest::keyClick(focus, Qt::Key_Down);  // 23 June
    QTest::keyClick(focus, Qt::Key_Enter);
    QCOMPARE(recorder.calls, 0);  // Enter picks days; only "ΟΚ" confirms
    QTest::mouseClick(button(overlay, "okButton"), Qt::LeftButton);
    QCOMPARE(recorder.calls, 1);
    QCOMPARE(recorder.range, std::optional<DateRange>({QDate(2022, 6, 16), QDate(2022, 6, 23)}));
  }

  void rangeClosedWithoutConfirmingReturnsNothing_data() {
    closingWithoutConfirmingReturnsNothing_data();
  }
  void rangeClosedWithoutConfirmingReturnsNothing() {
    QFETCH(QString, how);
    recorder.range = DateRange{QDate(2000, 1, 1), QDate(2000, 1, 2)};
    ModalOverlay *overlay = openRangePicker();
    QPointer<ModalOverlay> guard(overlay);
    clickDay(calendarOf(overlay), QDate(2022, 3, 3));
    clickDay(calendarOf(overlay), QDate(2022, 3, 7));
    dismiss(overlay, how);
    QCOMPARE(recorder.calls, 1);
    QCOMPARE(recorder.range, std::nullopt);
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(recorder.calls, 1);
  }

  // Days that cannot be picked look like it on both sides of the range, and
  // a press on one picks nothing.
  void daysOutOfRangeAreGreyAndInert_data() {
    QTest::addColumn<bool>("range");
    QTest::addColumn<QDate>("outside");
    QTest::addColumn<QDate>("allowed");  // on the same page
    // Today is pinned to 15 June 2022: the single chooser offers 1 January
    // 2017 to 1 January 2023, the range chooser 1 January 2020 to the same.
    QTest::newRow("day after the last") << false << QDate(2023, 1, 2) << QDate(2023, 1, 1);
    QTest::newRow("weeks after the last") << false << QDate(2023, 1, 25) << QDate(2023, 1, 1);
    QTest::newRow("day before the first") << false << QDate(2016, 12, 31) << QDate(2017, 1, 1);
    QTest::newRow("range: day after the last") << true << QDate(2023, 1, 2) << QDate(2023, 1, 1);
    QTest::newRow("range: weeks after the last") << true << QDate(2023, 1, 31) << QDate(2023, 1, 1);
    QTest::newRow("range: day before the first")
        << true << QDate(2019, 12, 31) << QDate(2020, 1, 1);
  }
  void daysOutOfRangeAreGreyAndInert() {
    QFETCH(bool, range);
    QFETCH(QDate, outside);
    QFETCH(QDate, allowed);
    ModalOverlay *overlay = range ? openRangePicker() : openDatePicker();
    QCalendarWidget *calendar = calendarOf(overlay);
    calendar->setCurrentPage(allowed.year(), allowed.month());
    QVERIFY(dayCell(calendar, outside).isValid());
    QVERIFY2(darkestIn(calendar, allowed) < 90, "an allowed day is written dark");
    QVERIFY2(darkestIn(calendar, outside) > 140, "a day out of range is greyed");

    const QDate before = calendar->selectedDate();
    clickShownDay(calendar, outside);
    QCOMPARE(calendar->selectedDate(), before);
    if (range) QVERIFY(!button(overlay, "okButton")->isEnabled());  // nothing picked
    // Still grey after the range chooser has redrawn its days.
    if (range) {
      clickShownDay(calendar, allowed);
      QVERIFY(darkestIn(calendar, outside) > 140);
    }
    QTest::mouseClick(button(overlay, "okButton"), Qt::LeftButton);
    QCOMPARE(recorder.calls, 1);
    if (range) {
      QCOMPARE(recorder.range, std::optional<DateRange>({allowed, allowed}));
    } else {
      QCOMPARE(recorder.date, std::optional<QString>(QStringLiteral("15-06-2022")));
    }
  }

  // Before a day is picked the range header names what is to come, without
  // gaps, and today is not drawn as if it had been chosen.
  void rangeBeforeAnyPick() {
    ModalOverlay *overlay = openRangePicker();
    QCalendarWidget *calendar = calendarOf(overlay);
    QCOMPARE(overlay->findChild<QLabel *>(QStringLiteral("fromLabel"))->text(),
             QStringLiteral("Από ηη-μμ-εεεε"));
    QCOMPARE(overlay->findChild<QLabel *>(QStringLiteral("toLabel"))->text(),
             QStringLiteral("Έως ηη-μμ-εεεε"));
    auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    const auto cornerOfToday = [&] {
      const QRect cell = dayCell(calendar, QDate(2022, 6, 15));
      return QColor(view->viewport()->grab().toImage().pixel(cell.topLeft() + QPoint(2, 2)));
    };
    // Near the primary colour (a hovered cell is a shade lighter).
    const auto isPrimary = [](const QColor &c) {
      return qAbs(c.red() - Theme::primary.red()) < 40 &&
             qAbs(c.green() - Theme::primary.green()) < 40 &&
             qAbs(c.blue() - Theme::primary.blue()) < 40;
    };
    QVERIFY2(!isPrimary(cornerOfToday()), "today looks chosen before any pick");
    clickDay(calendar, QDate(2022, 6, 15));
    // Picked: an end of the range, in the primary colour.
    QVERIFY2(isPrimary(cornerOfToday()), qPrintable(cornerOfToday().name()));
    QCOMPARE(overlay->findChild<QLabel *>(QStringLiteral("fromLabel"))->text(),
             QStringLiteral("Από 15-06-2022"));
  }

  // The year editor opened from the header shows whole: its right border
  // and arrows are inside the calendar's navigation bar and clear of the
  // next-month button.
  void yearEditorShowsWhole_data() {
    QTest::addColumn<bool>("range");
    QTest::newRow("date") << false;
    QTest::newRow("range") << true;
  }
  void yearEditorShowsWhole() {
    QFETCH(bool, range);
    ModalOverlay *overlay = range ? openRangePicker() : openDatePicker();
    QCalendarWidget *calendar = calendarOf(overlay);
    auto *yearButton = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_yearbutton"));
    auto *yearEdit = calendar->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
    auto *next = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_nextmonth"));
    QVERIFY(yearButton && yearEdit && next);
    QTest::mouseClick(yearButton, Qt::LeftButton);
    QTRY_VERIFY(yearEdit->isVisible());
    QWidget *bar = yearEdit->parentWidget();
    QVERIFY(bar->rect().contains(yearEdit->geometry()));
    QVERIFY(!yearEdit->geometry().intersects(next->geometry()));
    QVERIFY2(
        yearEdit->width() >= yearEdit->sizeHint().width(),
        qPrintable(
            QStringLiteral("%1 < %2").arg(yearEdit->width()).arg(yearEdit->sizeHint().width())));
    QVERIFY(yearEdit->height() >= yearEdit->minimumSizeHint().height());
    QCoreApplication::processEvents();
    // Drawn whole: the border on the right edge, and the arrows in the
    // column beside it, above and below the middle.
    const QImage drawn = yearEdit->grab().toImage();
    const auto isBorder = [](const QColor &c) {
      return qAbs(c.red() - Theme::primary.red()) < 40 &&
             qAbs(c.green() - Theme::primary.green()) < 40 &&
             qAbs(c.blue() - Theme::primary.blue()) < 40;
    };
    bool rightBorder = false;
    for (int x = drawn.width() - 3; x < drawn.width(); ++x)
      rightBorder = rightBorder || isBorder(drawn.pixelColor(x, drawn.height() / 2));
    QVERIFY2(rightBorder, "the year editor's right border is cut off");
    const auto darkIn = [&drawn](int top, int bottom) {
      for (int y = top; y < bottom; ++y)
        for (int x = drawn.width() - 22; x < drawn.width() - 2; ++x)
          if (qGray(drawn.pixel(x, y)) < 100) return true;
      return false;
    };
    QVERIFY2(darkIn(2, drawn.height() / 2) && darkIn(drawn.height() / 2, drawn.height() - 2),
             "the year editor's arrows are missing");
    QVERIFY(m_window->grab().save(QDir::currentPath() +
                                  (range ? QStringLiteral("/date_range_picker_year_editor.png")
                                         : QStringLiteral("/date_picker_year_editor.png"))));
    QTest::keyClick(yearEdit, Qt::Key_Escape);
  }

  void previews() {
    ModalOverlay *single = openDatePicker();
    QVERIFY(
        m_window->grab().save(QDir::currentPath() + QStringLiteral("/date_picker_preview.png")));
    single->dismiss();
    ModalOverlay *range = openRangePicker();
    clickDay(calendarOf(range), QDate(2022, 6, 8));
    clickDay(calendarOf(range), QDate(2022, 6, 17));
    QCoreApplication::processEvents();  // let the layout settle before the picture
    QVERIFY(m_window->grab().save(QDir::currentPath() +
                                  QStringLiteral("/date_range_picker_preview.png")));
    range->dismiss();
    ModalOverlay *empty = openRangePicker();
    QCoreApplication::processEvents();
    QVERIFY(m_window->grab().save(QDir::currentPath() +
                                  QStringLiteral("/date_range_picker_empty.png")));
    empty->dismiss();
    ModalOverlay *lastPage = openDatePicker();
    calendarOf(lastPage)->setCurrentPage(2023, 1);
    QCoreApplication::processEvents();
    QVERIFY(
        m_window->grab().save(QDir::currentPath() + QStringLiteral("/date_picker_last_page.png")));
  }
};

QTEST_MAIN(TestDatePicker)
#include "test_date_picker.moc"

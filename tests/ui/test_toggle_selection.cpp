/*
 * Tests ToggleSelection, a row of option buttons bound to a QList<bool> owned by the caller. A
 * press sets the pressed flag, clears all the others, and runs the action with that same list. The
 * tests check that the caller's own list is written to, that the buttons follow the width formula,
 * layout and font, and that the selected fill is painted from whatever the list holds at paint
 * time. The selection colour is sampled from a single pixel of a grabbed button.
 */
#include "ui/templates/toggle_selection.h"
#include "ui/theme.h"

#include <QApplication>
#include <QtTest>

class TestToggleSelection : public QObject {
  Q_OBJECT

 private:
  // Samples at a tenth of the width and half the height.
  static QColor fillAtEdge(QAbstractButton *button) {
    // Left of the centred label, clear of the rounded corners.
    return button->grab().toImage().pixelColor(button->width() / 10, button->height() / 2);
  }

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }

  void pressSelectsOnlyThePressedOption() {
    QList<bool> flags{false, false};
    QList<QList<bool>> received;
    const QList<bool> *receivedList = nullptr;
    QWidget window;
    // The window is the parent, so it owns the widget and deletes it when it goes out of scope;
    // the reference only gives the test easy access.
    auto &toggle = *new ToggleSelection(
        flags, {QStringLiteral("Απλός χρήστης"), QStringLiteral("Διαχειριστής")},
        [&](const QList<bool> &list) {
          received << list;
          // Keeps the address so the test can check that the action receives the caller's list
          // itself.
          receivedList = &list;
        },
        &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!toggle.isSelected(0));
    QVERIFY(!toggle.isSelected(1));

    QTest::mouseClick(toggle.button(1), Qt::LeftButton);
    // Pressing option 1 turns that flag on in the caller's list and runs the action once with
    // {false, true}.
    QCOMPARE(flags, (QList<bool>{false, true}));  // the caller's own list was changed
    QCOMPARE(received, (QList<QList<bool>>{{false, true}}));
    QCOMPARE(receivedList, &flags);

    // Pressing the selected one keeps it and still runs the action.
    QTest::mouseClick(toggle.button(1), Qt::LeftButton);
    QCOMPARE(flags, (QList<bool>{false, true}));
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.last(), (QList<bool>{false, true}));

    QTest::mouseClick(toggle.button(0), Qt::LeftButton);
    QCOMPARE(flags, (QList<bool>{true, false}));
    QCOMPARE(received.size(), 3);
  }

  void pressClearsEveryOtherFlag() {
    // Even a list with several flags on (not something the buttons make) ends with one.
    QList<bool> flags{true, true, false};
    int calls = 0;
    QWidget window;
    auto &toggle = *new ToggleSelection(
        flags, {QStringLiteral("Α"), QStringLiteral("Β"), QStringLiteral("Γ")},
        [&](const QList<bool> &) { ++calls; }, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(toggle.button(2), Qt::LeftButton);
    QCOMPARE(flags, (QList<bool>{false, false, true}));
    QCOMPARE(calls, 1);
  }

  void buttonsAre350OverNMinus1Point5N_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    // 350 / 2 − 1.5 × 2 = 175 − 3 = 172.
    QTest::newRow("two") << 2 << 172;
    QTest::newRow("three") << 3 << 112;  // 116.67 − 4.5
    QTest::newRow("four") << 4 << 82;    // 87.5 − 6
  }
  void buttonsAre350OverNMinus1Point5N() {
    QFETCH(int, count);
    QFETCH(int, width);
    QList<bool> flags(count, false);
    QStringList options;
    for (int i = 0; i < count; ++i) options << QStringLiteral("Επιλογή %1").arg(i + 1);
    QWidget window;
    auto &toggle = *new ToggleSelection(flags, options, {}, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The static buttonWidth must agree with the widths the buttons actually get.
    QCOMPARE(ToggleSelection::buttonWidth(count), width);
    for (int i = 0; i < count; ++i) {
      QAbstractButton *button = toggle.button(i);
      // Buttons are named option_0, option_1 and so on, in list order.
      QCOMPARE(button->objectName(), QStringLiteral("option_%1").arg(i));
      QCOMPARE(button->text(), options.at(i));
      QCOMPARE(button->width(), width);
      if (i > 0)
        QCOMPARE(button->x(), toggle.button(i - 1)->x() + width);  // side by side, in order
    }
    // Labels use a 14 px bold font.
    QCOMPARE(toggle.button(0)->font().pixelSize(), 14);
    QCOMPARE(toggle.button(0)->font().weight(), QFont::Bold);
  }

  void drawsTheOwnersCurrentList() {
    QList<bool> flags{false, false};
    QWidget window;
    auto &toggle = *new ToggleSelection(
        flags, {QStringLiteral("Κοινοπραξία"), QStringLiteral("Κτηματολόγιο")}, {}, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(fillAtEdge(toggle.button(0)) != Theme::primary);
    QTest::mouseClick(toggle.button(0), Qt::LeftButton);
    QCOMPARE(fillAtEdge(toggle.button(0)), Theme::primary);
    QVERIFY(fillAtEdge(toggle.button(1)) != Theme::primary);
    // A form reset puts a new all-false list in place; the buttons follow it.
    flags = QList<bool>(2, false);
    // Repaints, so the next grab reflects the replaced list.
    toggle.update();
    QVERIFY(fillAtEdge(toggle.button(0)) != Theme::primary);
    // isSelected also reads the current list, so it reports false once the list has been reset.
    QVERIFY(!toggle.isSelected(0));
  }
};

QTEST_MAIN(TestToggleSelection)
#include "test_toggle_selection.moc"

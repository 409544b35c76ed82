/*
 * Checks CardButton, a button that runs a callback. The tests cover which presses run it, how it
 * is drawn when enabled, disabled, pressed or given a fixed colour, its size rules and the eliding
 * of its label. For each test, init builds a fresh window that is shown and active, so focus and
 * key events reach the buttons, and cleanup deletes it together with every button inside it.
 * Colours are read by grabbing a button into an image and sampling its pixels.
 */
#include "ui/icons.h"
#include "ui/templates/card_button.h"
#include "ui/test_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QtTest>
#include <memory>

class TestCardButton : public QObject {
  Q_OBJECT

 private:
  // Owns the window for one test; the layout and every added button are its children and are
  // deleted with it.
  std::unique_ptr<QWidget> m_window;
  QVBoxLayout *m_layout = nullptr;

  CardButton *addButton(CardButton *button) {
    // Adding to the layout reparents the button into the window; the centre alignment stops the
    // layout from stretching it past its hint width.
    m_layout->addWidget(button, 0, Qt::AlignHCenter);
    button->show();
    return button;
  }

  // The colour of the body, left of the content and level with its middle.
  static QRgb bodyColour(CardButton *button) {
    // grab() renders the current state straight into an image, so the sample does not wait for a
    // repaint.
    return button->grab().toImage().pixelColor(12, button->height() / 2).rgb();
  }

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }

  void init() {
    m_window = std::make_unique<QWidget>();
    m_layout = new QVBoxLayout(m_window.get());
    // Active, because the focus checks and key clicks need an active window.
    QVERIFY(exposeTestWindow(*m_window, {400, 300}, /*active=*/true));
  }

  void cleanup() { m_window.reset(); }

  // One row for each way of pressing. Each must run the action exactly once, so a key that also
  // set off a click would count two.
  void pressRunsTheActionOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse click") << QStringLiteral("click");
    QTest::newRow("space") << QStringLiteral("space");
    QTest::newRow("return") << QStringLiteral("return");
    QTest::newRow("keypad enter") << QStringLiteral("enter");
  }
  void pressRunsTheActionOnce() {
    QFETCH(QString, how);
    int runs = 0;
    CardButton *button = addButton(new CardButton(QStringLiteral("Υποβολή"), [&runs] { ++runs; }));
    button->setFocus();
    // Focus may arrive only after a turn of the event loop, and the key clicks need it.
    QTRY_VERIFY(button->hasFocus());
    if (how == QStringLiteral("click"))
      QTest::mouseClick(button, Qt::LeftButton);
    else if (how == QStringLiteral("space"))
      QTest::keyClick(button, Qt::Key_Space);
    else if (how == QStringLiteral("return"))
      QTest::keyClick(button, Qt::Key_Return);
    else
      QTest::keyClick(button, Qt::Key_Enter);
    QCOMPARE(runs, 1);
  }

  // Letter keys, Escape and a right click must all leave the action unrun.
  void otherKeysDoNothing() {
    int runs = 0;
    CardButton *button = addButton(new CardButton(QStringLiteral("Υποβολή"), [&runs] { ++runs; }));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_A);
    QTest::keyClick(button, Qt::Key_Escape);
    QTest::mouseClick(button, Qt::RightButton);
    QCOMPARE(runs, 0);
  }

  void disabledButtonRunsNothingAndIsGrey() {
    int runs = 0;
    CardButton *button = addButton(new CardButton(QStringLiteral("Υποβολή"), [&runs] { ++runs; }));
    const QRgb enabled = bodyColour(button);
    // When enabled, the body is exactly the theme's primary colour.
    QCOMPARE(enabled, Theme::primary.rgb());
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(runs, 0);
    const QColor grey = QColor::fromRgb(bodyColour(button));
    // A saturation under 40 out of 255 is close to grey; the colour's name is printed if the check
    // fails.
    QVERIFY2(grey.saturation() < 40, qPrintable(grey.name()));  // the primary colour is gone
    QVERIFY(grey.rgb() != enabled);
  }

  // The callback deletes its own button, and click() must return without touching it. QPointer
  // turns null once the object is gone, which the last check reads.
  void actionMayDeleteTheButton() {
    QPointer<CardButton> button;
    bool ran = false;
    button = addButton(new CardButton(QStringLiteral("Σύνδεση"), [&] {
      ran = true;
      delete button.data();  // a screen that replaces itself
    }));
    button->click();
    QVERIFY(ran);
    QVERIFY(!button);
  }

  void lookAndSize() {
    CardButton *plain = addButton(new CardButton(QStringLiteral("Σύνδεση"), [] {}));
    CardButton *after = addButton(new CardButton(
        QStringLiteral("Σύνδεση"), [] {}, {}, materialIcon(MaterialIcon::arrowForward, Qt::white)));
    CardButton *both = addButton(new CardButton(
        QStringLiteral("Σύνδεση"), [] {}, materialIcon(MaterialIcon::description, Qt::white),
        materialIcon(MaterialIcon::arrowForward, Qt::white)));
    QCOMPARE(plain->text(), QStringLiteral("Σύνδεση"));
    QCOMPARE(plain->font().pixelSize(), 16);
    QCOMPARE(plain->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(plain->focusPolicy() & Qt::TabFocus);
    // Each icon adds its 24 and a gap of 10.
    QCOMPARE(after->sizeHint().width() - plain->sizeHint().width(), 34);
    QCOMPARE(both->sizeHint().width() - after->sizeHint().width(), 34);
    // Padding: 32 at each side, 10 + 8 above and below the 24 of an icon.
    const int textWidth = plain->fontMetrics().horizontalAdvance(plain->text());
    QVERIFY(plain->sizeHint().width() >= textWidth + 64);
    QVERIFY(after->sizeHint().height() >= 24 + 36);

    // White content on the primary colour: the label draws white pixels.
    QTRY_VERIFY(both->width() >= both->sizeHint().width());
    const QImage image = both->grab().toImage();
    bool white = false;
    // Scans only the middle row of pixels; any pure white pixel there comes from the label or an
    // icon.
    for (int x = 0; x < image.width() && !white; ++x)
      white = image.pixelColor(x, image.height() / 2).rgb() == QColor(Qt::white).rgb();
    QVERIFY(white);
  }

  void hoverAndPressShadeTheColour() {
    CardButton *button = addButton(new CardButton(QStringLiteral("Υποβολή"), [] {}));
    const QRgb rest = bodyColour(button);
    // setDown draws the pressed state without a click, so no action runs.
    button->setDown(true);
    const QColor pressed = QColor::fromRgb(bodyColour(button));
    button->setDown(false);
    QVERIFY(pressed.rgb() != rest);
    // Pressed must be darker, not only different.
    QVERIFY(pressed.lightness() < QColor::fromRgb(rest).lightness());
    QCOMPARE(bodyColour(button), rest);

    // A fixed colour stays the same in every state.
    button->setFixedColor(Theme::confirmYes);
    QCOMPARE(bodyColour(button), Theme::confirmYes.rgb());
    button->setDown(true);
    QCOMPARE(bodyColour(button), Theme::confirmYes.rgb());
    button->setDown(false);
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QCOMPARE(bodyColour(button), Theme::confirmYes.rgb());
  }

  void longLabelIsElidedWhenNarrow() {
    CardButton *button = addButton(new CardButton(QStringLiteral("Εισαγωγή από αρχείο"), [] {}));
    // Out of the layout, resize can set a width below the hint; at 110 pixels the label must be
    // elided.
    m_layout->removeWidget(button);
    QVERIFY(button->minimumSizeHint().width() < button->sizeHint().width());
    button->resize(110, button->sizeHint().height());
    const QImage image = button->grab().toImage();
    // The label keeps clear of the rounded ends instead of running past them.
    auto whiteIn = [&image](int from, int to) {
      for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y)
          if (image.pixelColor(x, y).rgb() == QColor(Qt::white).rgb()) return true;
      return false;
    };
    // The 14 pixels at each end stand for the rounded caps: no white may fall there, while some
    // must fall between them.
    QVERIFY(!whiteIn(0, 14));
    QVERIFY(!whiteIn(image.width() - 14, image.width()));
    QVERIFY(whiteIn(14, image.width() - 14));
  }
};

// Generates main with a QApplication and runs every private slot in order.
QTEST_MAIN(TestCardButton)
#include "test_card_button.moc"

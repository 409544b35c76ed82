/*
 * Tests multiSelectDialog, an overlay that lists entries as buttons and reports one choice through
 * a callback. init opens a new test window and resets the recorded answer, and cleanup closes that
 * window. open() connects the callback to m_calls and m_answer, so each test can check that it ran
 * exactly once, with the chosen string or with nullopt on cancel. Entry buttons are found in order
 * by the object names entry_0, entry_1 and so on, and the cancel button by "cancelButton". Some
 * tests also save window grabs for a person to look at.
 */
#include "core/offices.h"
#include "ui/dialogs/multi_select_dialog.h"
#include "ui/icons.h"
#include "ui/test_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

class TestMultiSelectDialog : public QObject {
  Q_OBJECT

 private:
  // Opened in init and closed in cleanup, so each test has its own window.
  QWidget *m_window = nullptr;
  // Stays 0 until the dialog answers, which lets a test check that outside clicks and Escape did
  // not answer.
  int m_calls = 0;
  // init sets it to "untouched", so a cancel that yields nullopt is distinguishable from no answer
  // at all.
  std::optional<QString> m_answer;

  // An icon of 0 selects the overload without an icon, so only a nonzero icon reaches the dialog.
  ModalOverlay *open(const QString &title, const QStringList &entries, char16_t icon = 0) {
    auto record = [this](const std::optional<QString> &entry) {
      ++m_calls;
      m_answer = entry;
    };
    return icon ? multiSelectDialog(m_window, title, entries, icon, record)
                : multiSelectDialog(m_window, title, entries, record);
  }
  // Collects entry_0, entry_1, and so on up to the first missing number. A gap in the numbering
  // would therefore hide every later entry.
  static QList<QPushButton *> entryButtons(ModalOverlay *overlay) {
    QList<QPushButton *> buttons;
    for (int i = 0;; ++i) {
      auto *button = overlay->findChild<QPushButton *>(QStringLiteral("entry_%1").arg(i));
      if (!button) return buttons;
      buttons << button;
    }
  }
  static QPushButton *cancelButton(ModalOverlay *overlay) {
    return overlay->findChild<QPushButton *>(QStringLiteral("cancelButton"));
  }

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }

  void init() {
    m_calls = 0;
    m_answer = QStringLiteral("untouched");
    m_window = openTestWindow({900, 700});
    QVERIFY(m_window);
  }

  void cleanup() { closeTestWindow(m_window); }

  // The ten names must appear in exactly the order of the offices list.
  void officeChooserListsTheTenOfficesInOrder() {
    ModalOverlay *overlay = open(QStringLiteral("Επιλέξτε γραφείο"), offices);
    QCOMPARE(overlay->objectName(), QStringLiteral("multiSelectDialog"));
    QCOMPARE(overlay->findChild<QLabel *>(QStringLiteral("titleLabel"))->text(),
             QStringLiteral("Επιλέξτε γραφείο"));
    QStringList shown;
    for (QPushButton *button : entryButtons(overlay)) shown << button->text();
    const QStringList expected = {QStringLiteral("Αγρίνιο"), QStringLiteral("Αιγάλεω"),
                                  QStringLiteral("Ικαρία"),  QStringLiteral("Ιωάννινα"),
                                  QStringLiteral("Λέσβος"),  QStringLiteral("Λήμνος"),
                                  QStringLiteral("Νίκαια"),  QStringLiteral("Σάμος"),
                                  QStringLiteral("Σίνδος"),  QStringLiteral("Χίος")};
    QCOMPARE(shown, expected);
    // Entries read from the left, one under the other, in list order.
    const QList<QPushButton *> buttons = entryButtons(overlay);
    // Each button starts at or below the bottom of the one before it, so the entries form one
    // column.
    for (qsizetype i = 1; i < buttons.size(); ++i)
      QVERIFY(buttons[i]->geometry().top() >= buttons[i - 1]->geometry().bottom());
    // Opened without an icon, so the dialog has no icon label.
    QVERIFY(!overlay->findChild<QLabel *>(QStringLiteral("titleIcon")));
    QCOMPARE(cancelButton(overlay)->text(), QStringLiteral("Ακύρωση"));
  }

  void pressingAnEntryReturnsIt_data() {
    QTest::addColumn<int>("index");
    // Indices 0, 4 and 9 are the first, a middle and the last of the ten offices.
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 4;
    QTest::newRow("last") << 9;
  }
  void pressingAnEntryReturnsIt() {
    QFETCH(int, index);
    ModalOverlay *overlay = open(QStringLiteral("Επιλέξτε Γραφείο"), offices);
    // The guard becomes null once the overlay is deleted, which shows that answering also destroys
    // the dialog.
    QPointer<ModalOverlay> guard(overlay);
    QPushButton *entry = entryButtons(overlay).value(index);
    QVERIFY(entry);
    // Scrolls the entry into view first, since the last entry may be outside the visible part of
    // the list.
    overlay->findChild<QScrollArea *>()->ensureWidgetVisible(entry);
    QTest::mouseClick(entry, Qt::LeftButton);
    QCOMPARE(m_calls, 1);
    QCOMPARE(m_answer, std::optional<QString>(offices.at(index)));
    QVERIFY(!overlay->isOpen());
    QTRY_VERIFY(guard.isNull());
    // The callback runs only once; destroying the overlay does not call it again.
    QCOMPARE(m_calls, 1);
  }

  void cancelReturnsNothing() {
    ModalOverlay *overlay =
        open(QStringLiteral("Επιλογή σύμβασης"), {QStringLiteral("Α"), QStringLiteral("Β")});
    QTest::mouseClick(cancelButton(overlay), Qt::LeftButton);
    QCOMPARE(m_calls, 1);
    QCOMPARE(m_answer, std::nullopt);
    QVERIFY(!overlay->isOpen());
  }

  void outsidePressAndEscapeDoNotCloseIt() {
    ModalOverlay *overlay = open(QStringLiteral("Επιλέξτε Παραλήπτη"),
                                 {QStringLiteral("Κοινοπραξία"), QStringLiteral("Κτηματολόγιο")});
    // Two clicks near opposite corners of the window, on the overlay rather than on its entries.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(overlay, Qt::LeftButton, {},
                      QPoint(m_window->width() - 5, m_window->height() - 5));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && overlay->isAncestorOf(focus));
    // Escape is sent both to the focused child and to the overlay, and neither may close the
    // dialog.
    QTest::keyClick(focus, Qt::Key_Escape);
    QTest::keyClick(overlay, Qt::Key_Escape);
    QVERIFY(overlay->isOpen());
    QVERIFY(overlay->isVisible());
    QCOMPARE(ModalOverlay::topmost(m_window), overlay);
    QCOMPARE(m_calls, 0);
    // Still answers normally afterwards.
    QTest::mouseClick(entryButtons(overlay).value(1), Qt::LeftButton);
    QCOMPARE(m_calls, 1);
    QCOMPARE(m_answer, std::optional<QString>(QStringLiteral("Κτηματολόγιο")));
  }

  void titleMayBreakLinesAndCarryAnIcon() {
    const QString title =
        QStringLiteral("Το αρχείο έχει πάνω από ένα φύλλο (sheet)\nΕπιλέξτε ποιο θα διαβαστεί");
    ModalOverlay *overlay =
        open(title, {QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}, MaterialIcon::warning);
    auto *label = overlay->findChild<QLabel *>(QStringLiteral("titleLabel"));
    QCOMPARE(label->text(), title);
    // A title with a line break must be laid out at least two lines tall.
    QVERIFY(label->height() >= 2 * label->fontMetrics().lineSpacing());
    auto *icon = overlay->findChild<QLabel *>(QStringLiteral("titleIcon"));
    QVERIFY(icon);
    // The icon sits entirely above the title.
    QVERIFY(icon->geometry().bottom() < label->geometry().top());
    // Drawn in orange: find a pixel of that hue in the icon.
    const QImage image = icon->pixmap().toImage();
    bool orange = false;
    for (int y = 0; y < image.height() && !orange; ++y)
      for (int x = 0; x < image.width() && !orange; ++x) {
        const QColor c = image.pixelColor(x, y);
        // A pixel counts as orange when alpha is above 200, red above 240, green between 131 and
        // 169, and blue below 30.
        orange =
            c.alpha() > 200 && c.red() > 240 && c.green() > 130 && c.green() < 170 && c.blue() < 30;
      }
    QVERIFY(orange);
  }

  void aLongListScrollsAndCancelStaysReachable() {
    // Sixty entries in a 600 by 420 window are more than fit, so the list must scroll.
    m_window->resize(600, 420);
    QStringList many;
    for (int i = 1; i <= 60; ++i) many << QStringLiteral("Φύλλο %1").arg(i);
    ModalOverlay *overlay = open(QStringLiteral("Επιλέξτε ένα από τα παρακάτω"), many);
    // Lets the layout settle before the scroll bar's range and the button positions are read.
    QCoreApplication::processEvents();
    auto *scroll = overlay->findChild<QScrollArea *>();
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QPushButton *cancel = cancelButton(overlay);
    // The cancel button's rectangle in window coordinates must lie wholly inside the window, even
    // though the list overflows.
    const QRect cancelInWindow(cancel->mapTo(m_window, QPoint(0, 0)), cancel->size());
    QVERIFY(m_window->rect().contains(cancelInWindow));
    QVERIFY(m_window->grab().save(QDir::currentPath() +
                                  QStringLiteral("/multi_select_long_preview.png")));
    QPushButton *last = entryButtons(overlay).last();
    scroll->ensureWidgetVisible(last);
    QTest::mouseClick(last, Qt::LeftButton);
    // Scrolling to the last of the sixty entries and pressing it returns "Φύλλο 60".
    QCOMPARE(m_answer, std::optional<QString>(QStringLiteral("Φύλλο 60")));
  }

  void preview() {
    open(QStringLiteral("Επιλέξτε γραφείο"), offices);
    QCoreApplication::processEvents();
    QVERIFY(
        m_window->grab().save(QDir::currentPath() + QStringLiteral("/multi_select_preview.png")));
    // Closed before the second dialog opens, so the second picture shows only one dialog.
    ModalOverlay::closeAll(m_window);
    open(QStringLiteral("Το αρχείο που επιλέξατε έχει πάνω από ενα φύλλο (sheet)\nΕπιλέξτε ποιο "
                        "από τα παρακάτω θέλετε"),
         {QStringLiteral("Sheet1"), QStringLiteral("Δεδομένα 2023")}, MaterialIcon::warning);
    QCoreApplication::processEvents();
    QVERIFY(m_window->grab().save(QDir::currentPath() +
                                  QStringLiteral("/multi_select_icon_preview.png")));
  }
};

QTEST_MAIN(TestMultiSelectDialog)
#include "test_multi_select_dialog.moc"

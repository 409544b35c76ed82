/*
 * Exercises the form building blocks. FieldsData keeps field specs in insertion order and owns
 * each field's text controller and focus node, and ToggleSelection edits a toggle field's flags by
 * reference. The tests also cover FormRow's fixed two-column geometry, tab labels elided character
 * by character, and a few small pieces: the no-more-data marker, the loading widget and the filter
 * buttons. Each widget test shows a window and waits until it is exposed before measuring,
 * grabbing or clicking. Selection drawing is checked by scanning grabbed images with hasPixel.
 */
#include "ui/constants.h"
#include "ui/icons.h"
#include "ui/templates/cm_text_field.h"
#include "ui/templates/field_spec.h"
#include "ui/templates/focus_node.h"
#include "ui/templates/form_row.h"
#include "ui/templates/no_more_data.h"
#include "ui/templates/tab_template.h"
#include "ui/templates/text_controller.h"
#include "ui/templates/toggle_selection.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QtTest>

namespace {
// Scans the area including its right and bottom edges, which QRect treats as the last pixels, and
// needs an exact colour match; it stops at the first hit and returns false for an empty area.
bool hasPixel(const QImage &image, const QRect &area, const QColor &color) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) == color) return true;
  return false;
}
}  // namespace

class TestFormPieces : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }

  void fieldsDataKeepsOrderAndOwnsItsHandles() {
    FieldsData fields;
    fields.add(QStringLiteral("date"), QStringLiteral("* Ημερομηνία"),
               QStringLiteral("Επιλέξτε ημερομηνία"));
    fields.add(QStringLiteral("office"), QStringLiteral("* Γραφείο"),
               QStringLiteral("Επιλέξτε γραφείο"));
    fields.add(QStringLiteral("amount"), QStringLiteral("Ποσό"));
    QCOMPARE(fields.keys(), (QStringList{QStringLiteral("date"), QStringLiteral("office"),
                                         QStringLiteral("amount")}));
    QCOMPARE(fields.size(), 3);
    QStringList iterated;
    // Iterating the record yields entries in the same order that keys() reports.
    for (const auto &entry : fields) iterated << entry.key;
    QCOMPARE(iterated, fields.keys());

    const FieldSpec &office = fields[QStringLiteral("office")];
    QCOMPARE(office.title, QStringLiteral("* Γραφείο"));
    QCOMPARE(office.hintText, QStringLiteral("Επιλέξτε γραφείο"));
    QVERIFY(office.textController && office.focusNode);
    QVERIFY(office.textController != fields[QStringLiteral("date")].textController);
    QVERIFY(office.focusNode != fields[QStringLiteral("date")].focusNode);
    QVERIFY(!office.isToggle());
    QVERIFY(office.flags.isEmpty());
    QVERIFY(!fields.contains(QStringLiteral("missing")));
    // find returns null for an unknown key, so lookups of keys that may be absent go through find
    // or contains.
    QCOMPARE(fields.find(QStringLiteral("missing")), nullptr);

    // The controllers die with the fields record.
    QPointer<TextController> controller = office.textController;
    QPointer<FocusNode> focus = office.focusNode;
    {
      FieldsData temporary;
      controller = temporary.add(QStringLiteral("x"), QString()).textController;
      focus = temporary[QStringLiteral("x")].focusNode;
      QVERIFY(controller && focus);
    }
    // A QPointer clears only when its object is destroyed, so null here shows that leaving the
    // scope destroyed both handles along with the record.
    QVERIFY(controller.isNull());
    QVERIFY(focus.isNull());
  }

  void toggleFieldsStartUnselectedAndStayInPlace() {
    FieldsData fields;
    FieldSpec &role = fields.add(QStringLiteral("role"), QStringLiteral("* Ρόλος"),
                                 QStringLiteral("Επιλέξτε ρόλο"),
                                 {QStringLiteral("Απλός χρήστης"), QStringLiteral("Διαχειριστής")});
    QVERIFY(role.isToggle());
    // One flag per option, all false until the user picks one.
    QCOMPARE(role.flags, (QList<bool>{false, false}));
    const QList<bool> *flagsAddress = &role.flags;
    // Fifty more entries give the container reason to reallocate, which would move the flags if
    // they were stored by value inside it.
    for (int i = 0; i < 50; ++i) fields.add(QStringLiteral("field%1").arg(i), QString());
    // A toggle edits the flags through a reference; adding fields must not move them.
    QCOMPARE(&fields[QStringLiteral("role")].flags, flagsAddress);

    QWidget window;
    // The toggle is given role.flags itself, so clicking button 1 must change the list seen
    // through the record.
    auto *toggle = new ToggleSelection(role.flags, role.options, {}, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(toggle->button(1), Qt::LeftButton);
    QCOMPARE(fields[QStringLiteral("role")].flags, (QList<bool>{false, true}));
    // resetFlags clears the shared list in place, and isSelected(1) shows the toggle reads that
    // same list.
    role.resetFlags();
    QCOMPARE(role.flags, (QList<bool>{false, false}));
    QVERIFY(!toggle->isSelected(1));
  }

  void formRowHasTwo350SlotsLeftAligned_data() {
    QTest::addColumn<bool>("withSecond");
    QTest::newRow("two fields") << true;
    QTest::newRow("first only") << false;
  }
  void formRowHasTwo350SlotsLeftAligned() {
    QFETCH(bool, withSecond);
    CmTextField::Options firstOptions, secondOptions;
    firstOptions.title = QStringLiteral("* Ημερομηνία");
    secondOptions.title = QStringLiteral("* Γραφείο");
    auto *first = new CmTextField(firstOptions);
    auto *second = withSecond ? new CmTextField(secondOptions) : nullptr;
    QWidget window;
    auto *row = new FormRow(first, second, &window);
    // Wider than it needs: the fields must stay on the left.
    row->resize(1200, row->sizeHint().height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // mapTo gives each field's position relative to the row, so the numbers are the row's own
    // margins and gaps.
    const QRect firstRect(first->mapTo(row, QPoint()), first->size());
    QCOMPARE(firstRect.left(), 25);
    QCOMPARE(firstRect.top(), 25);
    QCOMPARE(firstRect.width(), 350);
    if (second) {
      const QRect secondRect(second->mapTo(row, QPoint()), second->size());
      // 25 margin, 350 for the first slot and a 25 gap put the second slot at x = 400.
      QCOMPARE(secondRect.left(), 25 + 350 + 25);
      QCOMPARE(secondRect.width(), 350);
      QCOMPARE(secondRect.top(), 25);
    }
    // Both slots are kept, even an empty one, so rows line up in two columns.
    QCOMPARE(row->sizeHint().width(), 25 + 350 + 25 + 350 + 25);
    // The row adds 25 above and 25 below the field's own height.
    QCOMPARE(row->height(), 25 + first->height() + 25);
  }

  void tabLabelIsCutAtAnyCharacter() {
    const QString label = QStringLiteral("Πίνακας Ημερήσιων Συλλεχθέντων Στοιχείων");
    QWidget window;
    auto *tab =
        new TabTemplate(materialIcon(MaterialIcon::tableChart, Theme::primary), label, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(tab->toolTip(), label);
    tab->resize(tab->sizeHint());
    QCOMPARE(tab->shownLabel(), label);

    bool cutInsideAWord = false;
    // From 60 px, growing by 7 until just below the full width, every shown label must be a prefix
    // of the text plus an ellipsis (U+2026) that fits the width.
    for (int width = 60; width < tab->sizeHint().width(); width += 7) {
      tab->resize(width, tab->sizeHint().height());
      const QString shown = tab->shownLabel();
      QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
      const QString kept = shown.chopped(1);
      QVERIFY2(label.startsWith(kept), qPrintable(shown));
      QVERIFY(tab->fontMetrics().horizontalAdvance(shown) <= width);
      // A cut inside a word is one where the kept text does not end with a space and the next
      // label character is not a space either; at least one width must produce one.
      if (!kept.isEmpty() && !kept.endsWith(u' ') && label.at(kept.size()) != u' ')
        cutInsideAWord = true;
    }
    QVERIFY(cutInsideAWord);
    QVERIFY(tab->minimumSizeHint().width() < 100);  // a row of long tabs can shrink
  }

  void tabDrawsSelectionAndReportsClicks() {
    QWidget window;
    auto *tab = new TabTemplate(materialIcon(MaterialIcon::creditCard, Theme::bodyText),
                                QStringLiteral("Υποβολή Αποδεικτικού Συναλλαγής"), &window);
    tab->resize(tab->sizeHint());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The selection indicator is looked for on the second-to-last pixel row, across the full
    // width.
    const QRect indicator(0, tab->height() - 2, tab->width(), 1);
    QVERIFY(!hasPixel(tab->grab().toImage(), indicator, Theme::primary));
    tab->setSelected(true);
    QVERIFY(hasPixel(tab->grab().toImage(), indicator, Theme::primary));

    // Each click must emit clicked once.
    QSignalSpy clicked(tab, &TabTemplate::clicked);
    QTest::mouseClick(tab, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
  }

  void noMoreDataMarker() {
    NoMoreData marker;
    QCOMPARE(marker.text(), QStringLiteral("Δεν υπάρχουν άλλα δεδομένα"));
    QCOMPARE(marker.contentsMargins(), QMargins(30, 30, 30, 30));
    QCOMPARE(marker.palette().color(QPalette::WindowText), Theme::secondaryText);
  }

  void loadingWidgetLayout() {
    std::unique_ptr<QWidget> loading(loadingWidget());
    QCOMPARE(loading->layout()->contentsMargins(), QMargins(100, 32, 100, 32));
    QCOMPARE(loading->layout()->spacing(), 16);
    const QList<QLabel *> labels = loading->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("Γίνεται λήψη δεδομένων"));
    QVERIFY(labels.first()->alignment() & Qt::AlignHCenter);
  }

  void filterButtonsRunTheirAction() {
    QWidget window;
    int set = 0, cleared = 0;
    QToolButton *setButton = SetFilter([&] { ++set; }, &window);
    QToolButton *clearButton = ClearFilter([&] { ++cleared; }, &window);
    // Moving the clear button keeps the two buttons from overlapping, so each click reaches the
    // intended one.
    clearButton->move(60, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only the clear button carries a tooltip.
    QVERIFY(setButton->toolTip().isEmpty());
    QCOMPARE(clearButton->toolTip(), QStringLiteral("Αφαίρεση φίλτρου"));
    QTest::mouseClick(setButton, Qt::LeftButton);
    QCOMPARE(set, 1);
    QCOMPARE(cleared, 0);
    QTest::mouseClick(clearButton, Qt::LeftButton);
    QTest::mouseClick(clearButton, Qt::LeftButton);
    QCOMPARE(set, 1);
    QCOMPARE(cleared, 2);
    QVERIFY(!setButton->icon().isNull());
    QVERIFY(!clearButton->icon().isNull());
  }
};

QTEST_MAIN(TestFormPieces)
#include "test_form_pieces.moc"

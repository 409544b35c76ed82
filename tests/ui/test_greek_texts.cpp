/*
 * Checks that once installGreekLocalisation has run on the application, Qt's own texts appear in
 * Greek. It covers the default locale, the standard context menu of a line edit, the standard
 * dialog buttons and Qt's widget-based file dialog. Some checks compare exact Greek strings.
 * Others scan the visible texts for any ASCII Latin letter, which would show that an English text
 * was left untranslated.
 */
#include "ui/greek_texts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {
// True when `text` holds a Latin letter: an English text Qt would show.
bool hasLatinLetter(const QString &text) {
  // Only code points below 0x80 count. Greek and other non-ASCII letters pass, and digits and
  // punctuation are not letters, so they pass too.
  return std::any_of(text.cbegin(), text.cend(),
                     [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
}
}  // namespace

class TestGreekTexts : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { installGreekLocalisation(*qApp); }

  void localeIsGreek() {
    QCOMPARE(QLocale().language(), QLocale::Greek);
    QCOMPARE(QLocale().territory(), QLocale::Greece);
    // Compares the long name of month 3 to the exact Greek form the localisation must give.
    QCOMPARE(QLocale().monthName(3), QStringLiteral("Μαρτίου"));
  }

  void lineEditMenuIsGreek() {
    QLineEdit edit(QStringLiteral("κείμενο"));
    edit.selectAll();
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction *action : menu->actions())
      if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0).remove(u'&');
    QVERIFY(texts.contains(QStringLiteral("Αντιγραφή")));
    QVERIFY(texts.contains(QStringLiteral("Επικόλληση")));
    QVERIFY(texts.contains(QStringLiteral("Επιλογή όλων")));
    for (const QString &text : std::as_const(texts))
      QVERIFY2(!hasLatinLetter(text), qPrintable(text));
  }

  void standardButtonsAreGreek() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("ΟΚ"));
    // The first letter must be the Greek capital Omicron U+039F and not the look-alike Latin O,
    // which the string comparison above could not tell apart by eye.
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text().at(0).unicode(), 0x039F);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Ακύρωση"));
    QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Άνοιγμα"));
  }

  // Where the platform has no file dialog of its own, Qt's shows instead.
  void qtFileDialogIsGreek() {
    QFileDialog dialog;
    // Forces Qt's own widget dialog, because its labels and buttons are child widgets that
    // findChildren can read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Excel, ods (*.xlsx *.ods)"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList texts;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
      if (label->isVisible()) texts << label->text();
    for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
      if (button->isVisible()) texts << button->text() << button->toolTip();
    dialog.close();
    // Drops empty texts and tooltips; the next check makes sure something visible was still
    // collected.
    texts.removeAll(QString());
    QVERIFY(!texts.isEmpty());
    for (const QString &text : std::as_const(texts))
      QVERIFY2(!hasLatinLetter(text), qPrintable(text));
  }
};

QTEST_MAIN(TestGreekTexts)
#include "test_greek_texts.moc"

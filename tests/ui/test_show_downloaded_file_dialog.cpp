/*
 * Qt Test suite for the dialog that reports where a downloaded file was saved. Each test opens it
 * over a fresh test window and checks its labels, its read-only path field, its copy, open and OK
 * buttons, and how it closes. For the whole run, the open-file handler is replaced by a recorder
 * that logs each requested path together with whether the dialog was still open and visible at
 * that moment, so tests can check the order of closing and opening. init resets those logs and
 * puts known text on the clipboard so a copy can be detected. The elidedPath helper is also tested
 * directly, using data rows of path, width and expected start and end.
 */
#include "ui/dialogs/show_downloaded_file_dialog.h"
#include "ui/elided_path.h"
#include "ui/open_file.h"
#include "ui/templates/cm_text_field.h"
#include "ui/test_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

class TestShowDownloadedFileDialog : public QObject {
  Q_OBJECT

 private:
  QWidget *m_window = nullptr;
  QStringList m_opened;
  // Runs parallel to m_opened, with one entry for each open request, recording whether the dialog
  // was still showing when the request arrived.
  QList<bool> m_dialogOpenWhenOpened;
  // A QPointer becomes null once the overlay is deleted, so tests can wait on it to confirm that
  // closing also destroys the dialog.
  QPointer<ModalOverlay> m_dialog;
  // Native separators make the expected text match what the field shows on the current platform.
  const QString m_path = QDir::toNativeSeparators(
      QStringLiteral("/srv/corvane/assets/generated/15_06_2022_missing_protocol_numbers.xlsx"));

  ModalOverlay *open() {
    m_dialog = showDownloadedFileDialog(m_window, m_path);
    return m_dialog;
  }
  template <typename T>
  T *child(const char *name) {
    // Finds a widget by objectName inside the dialog opened last, so m_dialog must be set before
    // calling this.
    return m_dialog->findChild<T *>(QLatin1StringView(name));
  }

 private Q_SLOTS:
  void initTestCase() {
    Theme::apply(*qApp);
    // Installed once for the whole suite; cleanupTestCase puts back an empty handler.
    setOpenFileHandler([this](const QString &path) {
      m_opened << path;
      // The state is read when the handler runs, which is how openClosesTheDialogFirst proves the
      // dialog closed before the file was handed over.
      m_dialogOpenWhenOpened << (m_dialog && m_dialog->isOpen() && m_dialog->isVisible());
    });
  }
  void cleanupTestCase() { setOpenFileHandler({}); }

  void init() {
    m_opened.clear();
    m_dialogOpenWhenOpened.clear();
    // Puts text that differs from the path on the clipboard, so a copy that did nothing would
    // leave it there and the clipboard comparison would fail.
    QGuiApplication::clipboard()->setText(QStringLiteral("πριν"));
    m_window = openTestWindow({1000, 700});
    QVERIFY(m_window);
  }

  void cleanup() { closeTestWindow(m_window); }

  void showsWhereTheFileWasSaved() {
    ModalOverlay *dialog = open();
    QVERIFY(dialog->isOpen());
    QCOMPARE(ModalOverlay::topmost(m_window), dialog);
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>()) texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Επιτυχής λήψη δεδομένων")));
    QVERIFY(texts.contains(
        QStringLiteral("Οι αριθμοί πρωτοκόλλου αποθηκεύτηκαν στο παρακάτω αρχείο:")));

    // Saves a screenshot to the working directory for visual inspection; the test fails if the
    // file cannot be written.
    QVERIFY(m_window->grab().save(QDir::currentPath() +
                                  QStringLiteral("/downloaded_file_preview.png")));
    auto *field = child<CmTextField>("pathField");
    QVERIFY(field);
    // The field is capped at 420 px, the same width the "deep folders, wide" elision row uses.
    QVERIFY(field->width() <= 420);
    QLineEdit *edit = field->lineEdit();
    QCOMPARE(edit->text(), m_path);
    QVERIFY(edit->isReadOnly());
    edit->selectAll();  // the user can select it
    QCOMPARE(edit->selectedText(), m_path);

    QCOMPARE(child<QToolButton>("copyButton")->toolTip(), QStringLiteral("Αντιγραφή του path"));
    QPushButton *ok = child<QPushButton>("okButton");
    QPushButton *openButton = child<QPushButton>("openButton");
    QCOMPARE(ok->text(), QStringView(u"\u039F\u039A").toString());
    QCOMPARE(openButton->text(), QStringLiteral("Άνοιγμα αρχείου"));
    // Both buttons are mapped into dialog coordinates, so OK must sit to the left of the open
    // button.
    QVERIFY(ok->mapTo(dialog, QPoint()).x() < openButton->mapTo(dialog, QPoint()).x());
  }

  void elidedPathKeepsTheFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("start");  // what the shown text begins with
    QTest::addColumn<QString>("end");    // and ends with

    const QString name = QStringLiteral("15_06_2022_missing_protocol_numbers.xlsx");
    const QString deep =
        QStringLiteral("/home/maria/Έγγραφα/Corvane/εγκατάσταση/assets/generated/") + name;
    const QString windows =
        QStringLiteral("C:\\Users\\maria.pappa\\AppData\\Local\\Corvane\\assets\\generated\\") +
        name;
    // Short enough to fit in 400 px, so the text is expected back unchanged, with the whole path
    // as both prefix and suffix.
    QTest::newRow("fits") << QStringLiteral("/srv/a.xlsx") << 400 << QStringLiteral("/srv/a.xlsx")
                          << QStringLiteral("/srv/a.xlsx");
    // At 420 px the first folder still shows; at 360 px only the leading separator remains. In
    // both rows the separator before the name and the whole name are kept.
    QTest::newRow("deep folders, wide")
        << deep << 420 << QStringLiteral("/home") << QStringLiteral("/") + name;
    QTest::newRow("deep folders, narrow")
        << deep << 360 << QStringLiteral("/") << QStringLiteral("/") + name;
    QTest::newRow("windows folders")
        << windows << 400 << QStringLiteral("C:\\") << QStringLiteral("\\") + name;
    // Too narrow for the name itself: its middle goes, its extension stays.
    QTest::newRow("name wider than the field")
        << deep << 160 << QStringLiteral("15_") << QStringLiteral(".xlsx");
    // A bare name with no folders is shortened the same way as the name at the end of a full path.
    QTest::newRow("a name alone") << name << 160 << QStringLiteral("15_")
                                  << QStringLiteral(".xlsx");
  }
  void elidedPathKeepsTheFileName() {
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const QFontMetrics metrics(Theme::font(16));
    const QString shown = elidedPath(path, metrics, width);
    // Each failure message prints the shown text, so a failing row shows what was actually
    // produced.
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    QVERIFY2(shown.startsWith(start), qPrintable(shown));
    QVERIFY2(shown.endsWith(end), qPrintable(shown));
    // Compares two bools, so the text must be unchanged exactly when the full path already fits in
    // the width.
    QCOMPARE(shown == path, metrics.horizontalAdvance(path) <= width);
    // Any shortened result must contain the ellipsis character U+2026.
    if (shown != path) QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
  }

  // In the dialog a long path shows its file name whole until the field is
  // clicked, which gives the full path to select; "ΟΚ" is Enter's target.
  void longPathShowsTheFileName() {
    const QString name = QStringLiteral("15_06_2022_missing_protocol_numbers.xlsx");
    const QString longPath = QDir::toNativeSeparators(
        QStringLiteral("/home/maria.pappa/Έγγραφα/Corvane/εγκατάσταση/assets/generated/") + name);
    m_dialog = showDownloadedFileDialog(m_window, longPath);
    auto *field = child<CmTextField>("pathField");
    QLineEdit *edit = field->lineEdit();
    // Waits for focus to land on OK, which leaves the path field unfocused and therefore showing
    // its shortened form.
    QTRY_VERIFY(child<QPushButton>("okButton")->hasFocus());
    QVERIFY(!edit->hasFocus());
    QVERIFY(m_window->grab().save(QDir::currentPath() +
                                  QStringLiteral("/downloaded_file_long_path.png")));
    // The shortened text is read from the "shownText" property, while text() must still hold the
    // full path.
    const QString shown = edit->property("shownText").toString();
    QVERIFY2(shown.endsWith(name), qPrintable(shown));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(edit->fontMetrics().horizontalAdvance(shown) <= edit->width());
    QCOMPARE(edit->text(), longPath);

    // Clicking gives the field focus, and after that the whole path can be selected.
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    edit->selectAll();
    QCOMPARE(edit->selectedText(), longPath);
    QVERIFY(m_window->grab().save(QDir::currentPath() +
                                  QStringLiteral("/downloaded_file_long_path_focused.png")));
  }

  void copyPutsThePathOnTheClipboardAndStaysOpen() {
    ModalOverlay *dialog = open();
    QTest::mouseClick(child<QToolButton>("copyButton"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), m_path);
    QVERIFY(dialog->isOpen());
    // Only the dialog itself is open, so copying shows no extra overlay.
    QCOMPARE(ModalOverlay::openOverlays(m_window).size(), 1);  // nothing else was shown
    QVERIFY(m_opened.isEmpty());
  }

  void openClosesTheDialogFirst() {
    ModalOverlay *dialog = open();
    QTest::mouseClick(child<QPushButton>("openButton"), Qt::LeftButton);
    QCOMPARE(m_opened, QStringList{m_path});
    // Exactly one open request was made, and it arrived after the dialog had already closed.
    QCOMPARE(m_dialogOpenWhenOpened, QList<bool>{false});
    QVERIFY(!dialog->isOpen());
    // QTRY waits because the overlay is deleted some time after it closes.
    QTRY_VERIFY(m_dialog.isNull());
  }

  void okOrOutsideClosesWithoutOpening_data() {
    QTest::addColumn<bool>("outside");
    QTest::newRow("ΟΚ") << false;
    QTest::newRow("press outside") << true;
  }
  void okOrOutsideClosesWithoutOpening() {
    QFETCH(bool, outside);
    ModalOverlay *dialog = open();
    // A press at (5, 5) on the overlay is used as a press outside the dialog's content.
    if (outside)
      QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    else
      QTest::mouseClick(child<QPushButton>("okButton"), Qt::LeftButton);
    QVERIFY(!dialog->isOpen());
    QTRY_VERIFY(m_dialog.isNull());
    QVERIFY(m_opened.isEmpty());
  }
};

QTEST_MAIN(TestShowDownloadedFileDialog)
#include "test_show_downloaded_file_dialog.moc"

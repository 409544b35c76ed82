#include "ui/dialogs/show_downloaded_file_dialog.h"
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
  QList<bool> m_dialogOpenWhenOpened;
  QPointer<ModalOverlay> m_dialog;
  const QString m_path = QDir::toNativeSeparators(
      QStringLiteral("/srv/corvane/assets/generated/15_06_2022_missing_protocol_numbers.xlsx"));

  ModalOverlay *open() {
    m_dialog = showDownloadedFileDialog(m_window, m_path);
    return m_dialog;
  }
  template <typename T>
  T *child(const char *name) {
    return m_dialog->findChild<T *>(QLatin1StringView(name));
  }

 private Q_SLOTS:
  void initTestCase() {
    Theme::apply(*qApp);
    setOpenFileHandler([this](const QString &path) {
      m_opened << path;
      m_dialogOpenWhenOpened << (m_dialog && m_dialog->isOpen() && m_dialog->isVisible());
    });
  }
  void cleanupTestCase() { setOpenFileHandler({}); }

  void init() {
    m_opened.clear();
    m_dialogOpenWhenOpened.clear();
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

    QVERIFY(m_window->grab().save(QDir::currentPath() +
                                  QStringLiteral("/downloaded_file_preview.png")));
    auto *field = child<CmTextField>("pathField");
    QVERIFY(field);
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
    QVERIFY(ok->mapTo(dialog, QPoint()).x() < openButton->mapTo(dialog, QPoint()).x());
  }

  void copyPutsThePathOnTheClipboardAndStaysOpen() {
    ModalOverlay *dialog = open();
    QTest::mouseClick(child<QToolButton>("copyButton"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), m_path);
    QVERIFY(dialog->isOpen());
    QCOMPARE(ModalOverlay::openOverlays(m_window).size(), 1);  // nothing else was shown
    QVERIFY(m_opened.isEmpty());
  }

  void openClosesTheDialogFirst() {
    ModalOverlay *dialog = open();
    QTest::mouseClick(child<QPushButton>("openButton"), Qt::LeftButton);
    QCOMPARE(m_opened, QStringList{m_path});
    QCOMPARE(m_dialogOpenWhenOpened, QList<bool>{false});
    QVERIFY(!dialog->isOpen());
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

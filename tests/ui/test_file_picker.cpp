/*
 * Checks the two file-picker entry points, which either open a modal file dialog or, when an
 * answer was scripted beforehand, deliver that answer without showing one, and in both cases
 * report through a callback. Each data-driven test runs once per picker, with the title, filter
 * and default suffix that picker is expected to use. A shared recorder callback counts its calls
 * and keeps the last path, and init resets both before each test on a fresh test window. Tests
 * that need the real dialog find it by its object name and close it with reject or accept.
 */
#include "ui/templates/file_picker_template.h"
#include "ui/test_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using Picker = void (*)(QWidget *, FilePickerCallback);
}
// Registering the function-pointer type lets QTest data columns hold it and QFETCH read it back.
Q_DECLARE_METATYPE(Picker)

class TestFilePicker : public QObject {
  Q_OBJECT

 private:
  QWidget *m_window = nullptr;
  // Number of times the recorder callback has run since it was last reset.
  int m_calls = 0;
  // Last path delivered to the callback, where nullopt means the dialog was cancelled.
  std::optional<QString> m_answer;

  // The lambda captures this, so it must not outlive the test object; each call increments m_calls
  // and overwrites m_answer.
  FilePickerCallback recorder() {
    return [this](const std::optional<QString> &path) {
      ++m_calls;
      m_answer = path;
    };
  }
  // Shared by both _data functions, so each data-driven test covers both pickers with the same
  // expectations.
  static void addPickers() {
    QTest::addColumn<Picker>("picker");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("tracking") << Picker(&openFilePickerTracking)
                              << QStringLiteral("Επιλογή αρχείου excel (.xlsx) ή ods")
                              << QStringLiteral("Excel, ods (*.xlsx *.ods)")
                              << QStringLiteral("xlsx");
    QTest::newRow("mondrel") << Picker(&openFilePickerMondrel)
                             << QStringLiteral("Επιλογή αρχείου PDF, TIF ή TIFF")
                             << QStringLiteral("PDF, TIF, TIFF (*.pdf *.tif *.tiff)")
                             << QStringLiteral("pdf");
  }
  // QTRY_VERIFY returns from the function it sits in when it fails, so it is wrapped in a lambda
  // to keep this method returning a pointer; on timeout the pointer stays null and callers check
  // it with QVERIFY.
  QFileDialog *waitForDialog() {
    QFileDialog *dialog = nullptr;
    [&] {
      QTRY_VERIFY((dialog = m_window->findChild<QFileDialog *>(QStringLiteral("filePicker"))));
    }();
    return dialog;
  }

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }

  void init() {
    m_calls = 0;
    // A non-empty sentinel, so a test can tell a callback that delivered nullopt apart from one
    // that never ran.
    m_answer = QStringLiteral("untouched");
    m_window = openTestWindow({800, 600});
    QVERIFY(m_window);
  }

  void cleanup() { closeTestWindow(m_window); }

  void scriptedAnswerComesBackLater_data() { addPickers(); }
  void scriptedAnswerComesBackLater() {
    QFETCH(Picker, picker);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    // One round uses a path with spaces and non-ASCII characters and the other an empty optional,
    // so both a chosen file and a scripted cancel must come back unchanged; m_calls is reset each
    // round.
    for (const std::optional<QString> &answer :
         {std::optional<QString>(QStringLiteral("/data/αρχεία/report 1.xlsx")),
          std::optional<QString>()}) {
      m_calls = 0;
      FilePicker::setNextAnswer(answer);
      picker(m_window, recorder());
      QCOMPARE(m_calls, 0);  // like a real dialog, the answer comes after the call returns
      QTRY_COMPARE(m_calls, 1);
      QCOMPARE(m_answer, answer);
      // The recorded request carries what the dialog would have been given, so title, filters and
      // suffix are checked even though no dialog was created.
      const FilePicker::Request request = FilePicker::lastRequest();
      QCOMPARE(request.title, title);
      QCOMPARE(request.nameFilters, QStringList{filter});
      QCOMPARE(request.defaultSuffix, suffix);
      QVERIFY(!m_window->findChild<QFileDialog *>());
    }
  }

  void cancellingTheDialogReturnsNothing_data() { addPickers(); }
  void cancellingTheDialogReturnsNothing() {
    QFETCH(Picker, picker);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    picker(m_window, recorder());
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->nameFilters(), QStringList{filter});
    QCOMPARE(dialog->selectedNameFilter(), filter);
    QCOMPARE(dialog->defaultSuffix(), suffix);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QVERIFY(dialog->isModal());
    QCOMPARE(m_calls, 0);
    // The callback runs synchronously inside reject, but the dialog is deleted later; the QPointer
    // is polled until it clears, and the count is checked again to catch a second callback.
    QPointer<QFileDialog> guard(dialog);
    dialog->reject();
    QCOMPARE(m_calls, 1);
    QCOMPARE(m_answer, std::nullopt);
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(m_calls, 1);
  }

  void choosingAFileReturnsItsFullPath() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Παραλαβές 2022.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    openFilePickerTracking(m_window, recorder());
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    dialog->setDirectory(folder.path());
    dialog->selectFile(path);
    // invokeMethod calls accept through the meta-object, the way a connected button signal reaches
    // it.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));  // as the "Open" button does
    QTRY_COMPARE(m_calls, 1);
    QCOMPARE(m_answer, std::optional<QString>(path));
  }

  // The scripted answer is used up by the first call, so the second opening must show a real
  // dialog, whose rejection yields nullopt.
  void scriptedAnswerIsUsedOnce() {
    FilePicker::setNextAnswer(QStringLiteral("/tmp/one.pdf"));
    openFilePickerMondrel(m_window, recorder());
    QTRY_COMPARE(m_calls, 1);
    openFilePickerMondrel(m_window, recorder());
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    dialog->reject();
    QCOMPARE(m_calls, 2);
    QCOMPARE(m_answer, std::nullopt);
  }

  void noAnswerAfterTheCallerIsGone() {
    auto *screen = new QWidget(m_window);
    FilePicker::setNextAnswer(QStringLiteral("/tmp/late.pdf"));
    openFilePickerMondrel(screen, recorder());
    delete screen;
    // qWait(0) and processEvents give any queued delivery the chance to run; the callback must
    // still not fire, because its parent widget was deleted first.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(m_calls, 0);
  }
};

QTEST_MAIN(TestFilePicker)
#include "test_file_picker.moc"

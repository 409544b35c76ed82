/*
 * Qt Test suite that opens each kind of dialog over a fresh window and checks its look, focus,
 * keys, mouse presses and closing. For each test, init builds a window holding one button,
 * m_behind, exposes it active and focuses that button. Each test passes m_behind as the context to
 * a factory, waits with laidOut for the overlay to cover its parent, then finds children by object
 * name, grabs pixels or sends mouse and key events. The static per-window stack in ModalOverlay
 * (openOverlays, topmost, closeTopmost, closeAll) is queried throughout. cleanup closes what is
 * left, runs deferred deletes and drops the window, so no dialog leaks into the next test or data
 * row.
 */
#include "ui/dialogs/confirmation_dialog.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/loading_dialog.h"
#include "ui/dialogs/modal_overlay.h"
#include "ui/dialogs/show_full_text_dialog.h"
#include "ui/dialogs/success_dialog.h"
#include "ui/dialogs/warning_dialog.h"
#include "ui/icons.h"
#include "ui/templates/card_button.h"
#include "ui/templates/cm_text_field.h"
#include "ui/templates/text_controller.h"
#include "ui/test_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVariantAnimation>
#include <QtTest>
#include <memory>

namespace {

// okButtonIsGreekAndCloses compares the button text with this and also checks that it differs from
// the Latin "OK", which looks the same on screen.
const QString kOk = QStringLiteral("\u039F\u039A");  // Greek capitals omicron, kappa

// There is one value per way of opening a dialog. Loading and Hourglass both call
// showLoadingDialog and differ only in its third argument. The type is a QTest data column, which
// is why it is registered at the end of the namespace.
enum class Kind { Error, Success, Warning, Loading, Hourglass, Confirmation, FullText };

// Lets a data row name only a kind: every kind gets the same message and a fixed Greek title.
// Confirmation gets empty callbacks, and FullText is opened through a temporary ShowFullTextDialog
// whose returned overlay is used after the temporary is gone.
ModalOverlay *openDialog(Kind kind, QWidget *context,
                         const QString &message = QStringLiteral("Μήνυμα")) {
  switch (kind) {
    case Kind::Error:
      return showErrorDialog(context, message, QStringLiteral("Σφάλμα"));
    case Kind::Success:
      return showSuccessDialog(context, message, QStringLiteral("Επιτυχία"));
    case Kind::Warning:
      return showWarningDialog(context, message, QStringLiteral("Προσοχή"));
    case Kind::Loading:
      return showLoadingDialog(context, message);
    case Kind::Hourglass:
      return showLoadingDialog(context, message, false);
    case Kind::Confirmation:
      return showConfirmationDialog(context, QStringLiteral("Ερώτηση"), message, {}, {});
    case Kind::FullText:
      return ShowFullTextDialog().showShowFullTextDialog(context, message);
  }
  // This is reached only for a value outside the enumerators, so callers that dereference the
  // result assume a valid Kind.
  return nullptr;
}

// Counts the key presses that reach a widget.
class KeyCounter final : public QObject {
 public:
  // The count is never reset, so each use needs a new KeyCounter, as escapeIsBack does with a
  // local one.
  int presses = 0;

 protected:
  // Returning false lets every event go on to its target, so counting never changes delivery. Only
  // presses are counted, not releases.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    return false;
  }
};

// The window-relative rectangle of `widget`.
QRect windowRect(const QWidget *widget) {
  // Labels, buttons and the card can have different parents, so their own geometry() values are
  // not comparable. Mapping the origin to the window puts all of them in one coordinate space.
  return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

}  // namespace

// Required for QTest::addColumn<Kind> and QFETCH(Kind, ...) to store and read Kind values.
Q_DECLARE_METATYPE(Kind)

class TestDialogs : public QObject {
  Q_OBJECT

 private:
  // Created in init and reset in cleanup, so each test function and each data row gets a new
  // window. closeAndDestructionCountAsClosing resets it early to destroy an open dialog with it.
  std::unique_ptr<QWidget> m_window;
  // Owned by the window through its Qt parent. It is the context of most dialogs, and focus must
  // come back to it after one closes. previewScreenshot deletes it and sets it to null.
  QPushButton *m_behind = nullptr;  // something beneath the dialogs that could take input

  // Returns null once m_window has been reset.
  QWidget *window() const { return m_window.get(); }

  // Waits until the overlay has been laid out over the window.
  static bool laidOut(const ModalOverlay *dialog) {
    // Each condition can still be false just after the factory returns: the overlay may not be
    // shown yet, the card may not have a width yet, or the overlay may not yet fill its parent.
    // Callers therefore wrap this in QTRY_VERIFY, which runs the event loop until it holds.
    return dialog->isVisible() && dialog->card()->width() > 0 &&
           dialog->geometry() == dialog->parentWidget()->rect();
  }

  static void flushDeletes() {
    // deleteLater only runs when a DeferredDelete event is handled. Sending those events now lets
    // the QPointer checks see a self-deleting dialog become null at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private Q_SLOTS:
  // Runs once for the whole run. The pixel checks compare against Theme colours, so the theme must
  // be applied before any dialog is drawn.
  void initTestCase() { Theme::apply(*qApp); }

  void init() {
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_behind = new QPushButton(QStringLiteral("Πίσω"), m_window.get());
    layout->addWidget(m_behind);
    // Grabs, focus and key delivery need a shown, exposed and active window, so the test stops
    // here if that fails.
    QVERIFY(exposeTestWindow(*m_window, {600, 420}, /*active=*/true));
    // Focus is set after the window is exposed, so m_behind holds it before any dialog opens. The
    // focus-return check in okButtonIsGreekAndCloses depends on this.
    m_behind->setFocus();
  }

  void cleanup() {
    // The order matters. Overlays are closed first, their deferred deletes run while their parent
    // still exists, and only then is the window destroyed.
    ModalOverlay::closeAll(window());
    flushDeletes();
    m_window.reset();
  }

  // Whatever the button, its focus shows the same way: the focus colour along
  // its rounded outline (read on its left edge, at mid-height), where an
  // unfocused button shows no such line.
  void focusLooksTheSameOnEveryButton_data() {
    // The confirmation kind has two rows, one for each of its buttons. The message kinds have one
    // row each, for their single OK.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("button");
    QTest::newRow("error ΟΚ") << Kind::Error << QStringLiteral("okButton");
    QTest::newRow("success ΟΚ") << Kind::Success << QStringLiteral("okButton");
    QTest::newRow("warning ΟΚ") << Kind::Warning << QStringLiteral("okButton");
    QTest::newRow("question Όχι") << Kind::Confirmation << QStringLiteral("noButton");
    QTest::newRow("question Ναι") << Kind::Confirmation << QStringLiteral("yesButton");
  }
  void focusLooksTheSameOnEveryButton() {
    QFETCH(Kind, kind);
    QFETCH(QString, button);
    ModalOverlay *dialog = openDialog(kind, m_behind);
    QTRY_VERIFY(laidOut(dialog));
    auto *target = dialog->findChild<QPushButton *>(button);
    QVERIFY(target);
    // Scans columns 0 to 5 at mid-height and returns on the first pixel whose red, green and blue
    // are each within 29 of Theme::focusRing and whose alpha is above 200. For example, a red
    // channel 29 away still matches but one 30 away does not.
    const auto ringOnLeftEdge = [target] {
      const QImage image = target->grab().toImage();
      for (int x = 0; x < 6; ++x) {
        const QColor c = image.pixelColor(x, image.height() / 2);
        if (qAbs(c.red() - Theme::focusRing.red()) < 30 &&
            qAbs(c.green() - Theme::focusRing.green()) < 30 &&
            qAbs(c.blue() - Theme::focusRing.blue()) < 30 && c.alpha() > 200)
          return true;
      }
      return false;
    };
    // Focus is removed first, so the test fails if the unfocused button already shows something
    // that passes for the ring.
    target->clearFocus();
    QVERIFY(!target->hasFocus());
    QVERIFY(!ringOnLeftEdge());
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QVERIFY(ringOnLeftEdge());

    // Qt's own dotted focus frame inside the flat ΟΚ would be a second look:
    // above and below the label, inside the outline, there is only the tint.
    if (button == u"okButton") {
      const QImage focused = target->grab().toImage();
      // The rows sampled lie inside the ring, with a margin of two pixels. For focusRingWidth 2
      // the inset is 6. On a button 40 pixels tall, bottom is 33, the reference row is 6, and rows
      // 7, 8, 9, 30, 31, 32 and 33 must match it exactly in RGBA.
      const int inset = 2 * Theme::focusRingWidth + 2;
      const int x = focused.width() / 2;
      const int bottom = focused.height() - 1 - inset;
      const QRgb tint = focused.pixelColor(x, inset).rgba();
      for (const int y :
           {inset + 1, inset + 2, inset + 3, bottom - 3, bottom - 2, bottom - 1, bottom})
        QCOMPARE(focused.pixelColor(x, y).rgba(), tint);
    }
  }

  // Pictures of the focus for a person to look at, beside the test binary.
  void focusScreenshots() {
    // Only the saves are checked. The files land in the working directory for manual viewing.
    ModalOverlay *question = openDialog(Kind::Confirmation, m_behind, QStringLiteral("Να σταλεί;"));
    QTRY_VERIFY(laidOut(question));
    // The question's yes button is focused by hand, while the error dialog below is expected to
    // focus its OK by itself.
    question->findChild<QPushButton *>(QStringLiteral("yesButton"))->setFocus();
    QVERIFY(window()->grab().save(QDir::currentPath() + QStringLiteral("/focus_question.png")));
    // The question is closed and deleted first, so the second picture shows the error dialog
    // alone.
    ModalOverlay::closeAll(window());
    flushDeletes();
    ModalOverlay *error = openDialog(Kind::Error, m_behind);
    QTRY_VERIFY(laidOut(error));
    QTRY_VERIFY(error->findChild<QPushButton *>(QStringLiteral("okButton"))->hasFocus());
    QVERIFY(window()->grab().save(QDir::currentPath() + QStringLiteral("/focus_error_ok.png")));
  }

  void pressOutsideTheCard_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("closes");
    // Error and both loading kinds ignore a press on the backdrop. The other kinds close on it.
    QTest::newRow("error stays") << Kind::Error << false;
    QTest::newRow("success closes") << Kind::Success << true;
    QTest::newRow("warning closes") << Kind::Warning << true;
    QTest::newRow("loading stays") << Kind::Loading << false;
    QTest::newRow("hourglass loading stays") << Kind::Hourglass << false;
    QTest::newRow("confirmation closes") << Kind::Confirmation << true;
    QTest::newRow("full text closes") << Kind::FullText << true;
  }
  void pressOutsideTheCard() {
    QFETCH(Kind, kind);
    QFETCH(bool, closes);
    // A QPointer is used because a dialog that closes deletes itself. Its isNull() after
    // flushDeletes tells whether that happened.
    QPointer<ModalOverlay> dialog = openDialog(kind, m_behind);
    QTRY_VERIFY(laidOut(dialog));
    QSignalSpy closed(dialog.data(), &ModalOverlay::closed);
    const QPoint outside(5, 5);
    // This guards the premise that the fixed point lands on the backdrop, not on a card placed in
    // the top-left corner.
    QVERIFY(!dialog->card()->geometry().contains(outside));
    QTest::mouseClick(dialog, Qt::LeftButton, {}, outside);
    // The signal count, isOpen() and the per-window topmost must all agree on whether the press
    // closed the dialog.
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(dialog->isOpen(), !closes);
    QCOMPARE(ModalOverlay::topmost(window()), closes ? nullptr : dialog.data());
    if (!closes) {
      // A press on the card itself never closes it.
      QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->card()->geometry().center());
      QVERIFY(dialog->isOpen());
    }
    // Run the pending deletes before testing the pointer.
    flushDeletes();
    QCOMPARE(dialog.isNull(), closes);  // a closed dialog deletes itself
  }

  void escapeIsBack_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("closes");
    // Escape closes every kind except loading, which only closes from code, as
    // stackingClosesTheTopmostFirst and loadingDialogContent do.
    QTest::newRow("error") << Kind::Error << true;
    QTest::newRow("success") << Kind::Success << true;
    QTest::newRow("warning") << Kind::Warning << true;
    QTest::newRow("confirmation") << Kind::Confirmation << true;
    QTest::newRow("full text") << Kind::FullText << true;
    QTest::newRow("loading") << Kind::Loading << false;
    QTest::newRow("hourglass loading") << Kind::Hourglass << false;
  }
  void escapeIsBack() {
    QFETCH(Kind, kind);
    QFETCH(bool, closes);
    ModalOverlay *dialog = openDialog(kind, m_behind);
    QTRY_VERIFY(laidOut(dialog));
    // The key reaches whatever has the focus, which the dialog keeps inside itself.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY(dialog->isAncestorOf(focus));
    // The filter sees key events sent to the window itself, including any that a child leaves
    // unaccepted and Qt passes up the parent chain. A count of zero means the dialog consumed
    // every key.
    KeyCounter beneath;
    window()->installEventFilter(&beneath);
    QTest::keyClick(focus, Qt::Key_Escape);
    QCOMPARE(dialog->isOpen(), !closes);
    if (!closes) {
      // Back and Return are also sent to the current focus widget, which a loading dialog must
      // ignore without closing.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Back);
      QVERIFY(dialog->isOpen());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QVERIFY(dialog->isOpen());
    }
    // No key the dialog was given reaches the screen beneath.
    QCOMPARE(beneath.presses, 0);
    // Undoes the install before the local counter goes out of scope.
    window()->removeEventFilter(&beneath);
  }

  void okButtonIsGreekAndCloses_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("objectName");
    // Each row pairs a kind with the object name of its overlay. Finding it from the window shows
    // the overlay is a descendant of the window, even though the context passed was m_behind.
    QTest::newRow("error") << Kind::Error << QStringLiteral("errorDialog");
    QTest::newRow("success") << Kind::Success << QStringLiteral("successDialog");
    QTest::newRow("warning") << Kind::Warning << QStringLiteral("warningDialog");
    QTest::newRow("full text") << Kind::FullText << QStringLiteral("fullTextDialog");
  }
  void okButtonIsGreekAndCloses() {
    QFETCH(Kind, kind);
    QFETCH(QString, objectName);
    ModalOverlay *dialog = openDialog(kind, m_behind);
    QCOMPARE(dialog->objectName(), objectName);
    QCOMPARE(window()->findChild<ModalOverlay *>(objectName), dialog);
    QTRY_VERIFY(laidOut(dialog));
    const auto buttons = dialog->findChildren<QPushButton *>();
    // Counts every QPushButton under the dialog, not only direct children, so no second button may
    // be hidden anywhere in it.
    QCOMPARE(buttons.size(), 1);
    QPushButton *ok = dialog->findChild<QPushButton *>(QStringLiteral("okButton"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), kOk);
    QVERIFY(ok->text() != QStringLiteral("OK"));
    // The first UTF-16 code unit must be Greek capital omicron, not Latin O.
    QCOMPARE(ok->text().at(0).unicode(), u'\u039F');
    // Either a flat button or a style sheet removing the border is accepted as the flat look.
    QVERIFY(ok->isFlat() || ok->styleSheet().contains(QStringLiteral("border: none")));
    QVERIFY(ok->isVisible());
    QSignalSpy closed(dialog, &ModalOverlay::closed);
    ok->click();
    // click() closes synchronously: the signal has fired and no overlay is left on the window's
    // stack before the next line.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!ModalOverlay::topmost(window()));
    // Closing gives the focus back to where it was.
    QTRY_VERIFY(m_behind->hasFocus());
  }

  void okHasTheFocusAndTakesEnter_data() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("error") << Kind::Error;
    QTest::newRow("success") << Kind::Success;
    QTest::newRow("warning") << Kind::Warning;
  }
  void okHasTheFocusAndTakesEnter() {
    QFETCH(Kind, kind);
    ModalOverlay *dialog = openDialog(kind, m_behind);
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("okButton"));
    // The dialog focuses OK by itself, with no setFocus from the test.
    QTRY_VERIFY(ok->hasFocus());
    QSignalSpy closed(dialog, &ModalOverlay::closed);
    // keyClick sends both press and release, and the close must have happened by the time it
    // returns.
    QTest::keyClick(ok, Qt::Key_Return);
    QCOMPARE(closed.count(), 1);
  }

  void messageDialogShowsTitleIconAndMessage_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("error") << Kind::Error << QStringLiteral("Σφάλμα");
    QTest::newRow("success") << Kind::Success << QStringLiteral("Επιτυχία");
    QTest::newRow("warning") << Kind::Warning << QStringLiteral("Προσοχή");
  }
  void messageDialogShowsTitleIconAndMessage() {
    QFETCH(Kind, kind);
    QFETCH(QString, title);
    // The bold tags make markup visible. A rich-text label would hide them, so the exact text plus
    // Qt::PlainText proves they are shown literally.
    const QString message = QStringLiteral("Δεν υπάρχει σύνδεση <b>στο</b> διαδίκτυο");
    ModalOverlay *dialog = openDialog(kind, m_behind, message);
    QTRY_VERIFY(laidOut(dialog));
    auto *titleLabel = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    auto *messageLabel = dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"));
    auto *icon = dialog->findChild<QLabel *>(QStringLiteral("dialogIcon"));
    QVERIFY(titleLabel && messageLabel && icon);
    QCOMPARE(titleLabel->text(), title);
    QCOMPARE(messageLabel->text(), message);
    QCOMPARE(messageLabel->textFormat(), Qt::PlainText);  // shown as given, never as markup
    QCOMPARE(messageLabel->contextMenuPolicy(), Qt::PreventContextMenu);  // Qt's is English
    QVERIFY(messageLabel->alignment() & Qt::AlignHCenter);
    QVERIFY(!icon->pixmap().isNull());
    // Title block: icon left of the title, both above the message.
    QVERIFY(windowRect(icon).right() < windowRect(titleLabel).left());
    QVERIFY(windowRect(titleLabel).bottom() < windowRect(messageLabel).top());
    // The card sits inside the window, centred.
    const QRect card = windowRect(dialog->card());
    QVERIFY(window()->rect().contains(card));
    // A one-pixel tolerance allows for integer centring. In a 600-wide window the centre x is 299,
    // and a card 401 wide placed at x 99 or 100 has its centre at 299 or 300.
    QVERIFY(qAbs(card.center().x() - window()->rect().center().x()) <= 1);
  }

  void emptySuccessMessageShowsOnlyTitleBlockAndOk_data() {
    QTest::addColumn<QString>("message");
    // An empty string and a null string are both tested. Both must leave out the message label and
    // the scroll area entirely, not show them empty.
    QTest::newRow("empty") << QString(QLatin1String(""));
    QTest::newRow("absent") << QString();
  }
  void emptySuccessMessageShowsOnlyTitleBlockAndOk() {
    QFETCH(QString, message);
    SuccessDialog *dialog = showSuccessDialog(m_behind, message, QStringLiteral("Επιτυχία"));
    QTRY_VERIFY(laidOut(dialog));
    QVERIFY(!dialog->findChild<QLabel *>(QStringLiteral("dialogMessage")));
    QVERIFY(!dialog->findChild<QScrollArea *>());
    QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("dialogIcon"))->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
             QStringLiteral("Επιτυχία"));
    QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->isVisible());
  }

  void longMessageScrollsAndOkStaysVisible_data() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("error") << Kind::Error;
    QTest::newRow("success") << Kind::Success;
    QTest::newRow("warning") << Kind::Warning;
    QTest::newRow("confirmation") << Kind::Confirmation;
  }
  void longMessageScrollsAndOkStaysVisible() {
    QFETCH(Kind, kind);
    // 120 lines are far taller than the 420-pixel window, so the body must scroll rather than
    // stretch the card past the window.
    QStringList lines;
    for (int i = 0; i < 120; ++i)
      lines << QStringLiteral("Γραμμή %1 ενός πολύ μακροσκελούς μηνύματος").arg(i);
    ModalOverlay *dialog = openDialog(kind, m_behind, lines.join(u'\n'));
    QTRY_VERIFY(laidOut(dialog));
    auto *body = dialog->findChild<QScrollArea *>();
    QVERIFY(body);
    QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
    QVERIFY(window()->rect().contains(windowRect(dialog->card())));
    // A confirmation has no OK, so its yes button is the one that must stay on screen.
    const QString buttonName =
        kind == Kind::Confirmation ? QStringLiteral("yesButton") : QStringLiteral("okButton");
    auto *button = dialog->findChild<QPushButton *>(buttonName);
    QVERIFY(button->isVisible());
    QVERIFY(window()->rect().contains(windowRect(button)));
    QVERIFY(windowRect(dialog->card()).contains(windowRect(button)));
    // The window grows: the card follows, and still fits.
    window()->resize(700, 560);
    QTRY_COMPARE(dialog->geometry(), window()->rect());
    QTRY_VERIFY(window()->rect().contains(windowRect(dialog->card())));
    QVERIFY(windowRect(dialog->card()).contains(windowRect(button)));
  }

  void shortMessageDoesNotScroll() {
    ErrorDialog *dialog =
        showErrorDialog(m_behind, QStringLiteral("Σύντομο"), QStringLiteral("Τίτλος"));
    QTRY_VERIFY(laidOut(dialog));
    auto *body = dialog->findChild<QScrollArea *>();
    // Even a short message sits in a scroll area, but its range is 0. For a 420-pixel window the
    // card must also be less than 210 pixels tall.
    QCOMPARE(body->verticalScrollBar()->maximum(), 0);
    QVERIFY(dialog->card()->height() < window()->height() / 2);
  }

  void confirmationRunsOneActionAfterClosing_data() {
    // "outside" is not an object name. It selects a backdrop press at (3, 3) instead of a button.
    QTest::addColumn<QString>("press");  // "noButton", "yesButton" or "outside"
    QTest::addColumn<int>("noRuns");
    QTest::addColumn<int>("yesRuns");
    QTest::newRow("Όχι") << QStringLiteral("noButton") << 1 << 0;
    QTest::newRow("Ναι") << QStringLiteral("yesButton") << 0 << 1;
    QTest::newRow("outside") << QStringLiteral("outside") << 0 << 0;
  }
  void confirmationRunsOneActionAfterClosing() {
    QFETCH(QString, press);
    QFETCH(int, noRuns);
    QFETCH(int, yesRuns);
    int no = 0;
    int yes = 0;
    QList<bool> openWhenRun;
    QPointer<ModalOverlay> dialog;
    // Each run appends two flags: whether this dialog is still open, and whether any overlay is
    // still on the window's stack. Both must be false, so the callback runs only after the dialog
    // has closed.
    auto record = [&](int &counter) {
      ++counter;
      openWhenRun << (dialog && dialog->isOpen()) << (ModalOverlay::topmost(window()) != nullptr);
    };
    // dialog is assigned after the callbacks capture it by reference, which works because they
    // only run when a button is pressed later.
    dialog = showConfirmationDialog(
        m_behind, QStringLiteral("Διαγραφή;"), QStringLiteral("Ο χρήστης θα διαγραφεί"),
        [&] { record(no); }, [&] { record(yes); });
    QTRY_VERIFY(laidOut(dialog));
    QSignalSpy closed(dialog.data(), &ModalOverlay::closed);
    if (press == QStringLiteral("outside")) {
      QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    } else {
      auto *button = dialog->findChild<QPushButton *>(press);
      QVERIFY(button);
      QTest::mouseClick(button, Qt::LeftButton);
      // A second press slipping in before the dialog is deleted answers nothing more.
      QTest::mouseClick(button, Qt::LeftButton);
    }
    // The two clicks give one callback run and one closed signal. A backdrop press closes the
    // dialog with no callback run.
    QCOMPARE(no, noRuns);
    QCOMPARE(yes, yesRuns);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!ModalOverlay::topmost(window()));
    for (bool open : std::as_const(openWhenRun)) QVERIFY(!open);
  }

  void confirmationReturnsBeforeTheAnswer() {
    bool answered = false;
    // The callbacks only set a flag, so the checks below show that the call returns with the
    // question showing instead of waiting for an answer.
    ModalOverlay *dialog = showConfirmationDialog(
        m_behind, QString(), QStringLiteral("Συνέχεια;"), [&] { answered = true; },
        [&] { answered = true; });
    // Back at once, with the question on the screen and no answer yet.
    QVERIFY(dialog);
    QVERIFY(dialog->isOpen());
    QCOMPARE(ModalOverlay::topmost(window()), dialog);
    QVERIFY(!answered);
    QCOMPARE(dialog->objectName(), QStringLiteral("confirmationDialog"));
  }

  void confirmationLayout_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("with title") << QStringLiteral("Είστε σίγουροι;");
    QTest::newRow("without title") << QString();
  }
  void confirmationLayout() {
    QFETCH(QString, title);
    ModalOverlay *dialog = showConfirmationDialog(
        m_behind, title, QStringLiteral("Μήνυμα"), [] {}, [] {});
    QTRY_VERIFY(laidOut(dialog));
    auto *titleLabel = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    // Without a title, no title label is created at all, rather than an empty one.
    if (title.isEmpty()) {
      QVERIFY(!titleLabel);
    } else {
      QVERIFY(titleLabel);
      QCOMPARE(titleLabel->text(), title);
    }
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text(),
             QStringLiteral("Μήνυμα"));
    auto *no = dialog->findChild<CardButton *>(QStringLiteral("noButton"));
    auto *yes = dialog->findChild<CardButton *>(QStringLiteral("yesButton"));
    QVERIFY(no && yes);
    QCOMPARE(no->text(), QStringLiteral("Όχι"));
    QCOMPARE(yes->text(), QStringLiteral("Ναι"));
    // Compared in window coordinates: the whole of "Όχι" is left of "Ναι".
    QVERIFY(windowRect(no).right() < windowRect(yes).left());  // "Όχι" first
    // The two answer buttons are the only QPushButton descendants.
    QCOMPARE(dialog->findChildren<QPushButton *>().size(), 2);
  }

  void confirmationButtonColoursNeverChange() {
    ModalOverlay *dialog =
        showConfirmationDialog(m_behind, QString(), QStringLiteral("Μήνυμα"), {}, {});
    QTRY_VERIFY(laidOut(dialog));
    auto *no = dialog->findChild<CardButton *>(QStringLiteral("noButton"));
    auto *yes = dialog->findChild<CardButton *>(QStringLiteral("yesButton"));
    // A point on the body, left of the label.
    auto sample = [](CardButton *button) {
      // x 12 at mid-height lands on the button's fill, left of its label, so text and icon pixels
      // do not affect the colour.
      return button->grab().toImage().pixelColor(12, button->height() / 2);
    };
    // Only RGB is compared, so the fill is checked against a fixed ARGB constant with its alpha
    // ignored. The no button must match Theme::error.
    QCOMPARE(sample(yes).rgb(), QColor::fromRgba(0xff2ecc71).rgb());
    QCOMPARE(sample(no).rgb(), Theme::error.rgb());
    // The resting colour must survive both focus and the pressed state. setDown(false) restores
    // each button before the next is tested.
    for (CardButton *button : {no, yes}) {
      const QRgb rest = sample(button).rgb();
      button->setFocus();
      QCOMPARE(sample(button).rgb(), rest);
      button->setDown(true);
      QCOMPARE(sample(button).rgb(), rest);
      button->setDown(false);
    }
  }

  void loadingDialogContent_data() {
    QTest::addColumn<bool>("spinning");
    QTest::newRow("spinner") << true;
    QTest::newRow("hourglass") << false;
  }
  void loadingDialogContent() {
    QFETCH(bool, spinning);
    LoadingDialog *dialog =
        showLoadingDialog(m_behind, QStringLiteral("Γίνεται υποβολή"), spinning);
    QCOMPARE(dialog->objectName(), QStringLiteral("loadingDialog"));
    QTRY_VERIFY(laidOut(dialog));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text(),
             QStringLiteral("Γίνεται υποβολή"));
    // A loading dialog has no buttons at all, which is why neither a press nor a key can close it.
    QVERIFY(dialog->findChildren<QPushButton *>().isEmpty());
    QWidget *spinner = dialog->findChild<QWidget *>(QStringLiteral("loadingSpinner"));
    auto *hourglass = dialog->findChild<QLabel *>(QStringLiteral("loadingHourglass"));
    // Exactly one of the spinner and the hourglass exists, chosen by the spinning argument.
    QCOMPARE(spinner != nullptr, spinning);
    QCOMPARE(hourglass != nullptr, !spinning);
    if (spinning) {
      auto *animation = spinner->findChild<QVariantAnimation *>();
      QVERIFY(animation);
      QTRY_COMPARE(animation->state(), QAbstractAnimation::Running);
      // The arc turns: two grabs a moment apart differ.
      const QImage before = spinner->grab().toImage();
      // Two grabs taken a moment apart must differ, proving the drawing changes and not only that
      // the animation state is Running.
      QTRY_VERIFY(spinner->grab().toImage() != before);
      QVERIFY(ModalOverlay::closeTopmost(window()));
      // The animation is stopped as soon as closeTopmost returns, with no event processing in
      // between.
      QCOMPARE(animation->state(), QAbstractAnimation::Stopped);  // not while hidden
    } else {
      QVERIFY(!hourglass->pixmap().isNull());
      // Drawn in the disabled colour: no pixel of it is opaque.
      const QImage image = hourglass->pixmap().toImage();
      bool anyInk = false;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          // A tolerance of 2 allows for blending. With a disabled alpha of 97, a pixel of alpha 99
          // passes and one of 100 fails.
          QVERIFY(c.alpha() <= Theme::disabled.alpha() + 2);
          anyInk = anyInk || c.alpha() > 0;
        }
      // This stops a fully transparent pixmap from passing the loop above.
      QVERIFY(anyInk);
    }
  }

  void stackingClosesTheTopmostFirst() {
    // On an empty stack closeTopmost reports false instead of failing.
    QCOMPARE(ModalOverlay::closeTopmost(window()), false);
    QPointer<ModalOverlay> error =
        showErrorDialog(m_behind, QStringLiteral("α"), QStringLiteral("Σφάλμα"));
    QPointer<ModalOverlay> loading = showLoadingDialog(m_behind, QStringLiteral("Αναμονή"));
    QPointer<ModalOverlay> question =
        showConfirmationDialog(m_behind, QString(), QStringLiteral("β"), {}, {});
    // openOverlays lists overlays in the order they were opened, with the last one as topmost.
    QCOMPARE(ModalOverlay::openOverlays(window()),
             (QList<ModalOverlay *>{error.data(), loading.data(), question.data()}));
    QCOMPARE(ModalOverlay::topmost(window()), question.data());
    QTRY_VERIFY(laidOut(question));
    // The last opened is drawn above the others and takes the presses.
    QCOMPARE(window()->childAt(5, 5), question.data());

    // Each closeTopmost closes only the top overlay and exposes the next. Loading is closed here
    // from code, though Escape and backdrop presses leave it open.
    QVERIFY(ModalOverlay::closeTopmost(window()));
    QCOMPARE(ModalOverlay::topmost(window()), loading.data());
    QVERIFY(error->isOpen() && loading->isOpen() && !question->isOpen());
    QVERIFY(ModalOverlay::closeTopmost(window()));
    QCOMPARE(ModalOverlay::topmost(window()), error.data());
    QVERIFY(error->isOpen());

    ModalOverlay::closeAll(window());
    QVERIFY(ModalOverlay::openOverlays(window()).isEmpty());
    QCOMPARE(ModalOverlay::closeTopmost(window()), false);
    // After closeAll, the deferred deletes destroy all three overlays, so every QPointer is null.
    flushDeletes();
    QVERIFY(!error && !loading && !question);
  }

  void overlaysBelongToTheirWindow() {
    // A second top-level window with its own stack. Closing on it must leave the dialog over the
    // test window open.
    QWidget other;
    other.resize(300, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    ModalOverlay *here = showWarningDialog(m_behind, QStringLiteral("α"), QStringLiteral("Εδώ"));
    ModalOverlay *there = showWarningDialog(&other, QStringLiteral("β"), QStringLiteral("Εκεί"));
    QCOMPARE(ModalOverlay::topmost(window()), here);
    QCOMPARE(ModalOverlay::topmost(&other), there);
    QVERIFY(ModalOverlay::closeTopmost(&other));
    QVERIFY(here->isOpen());
  }

  void closeAndDestructionCountAsClosing() {
    QPointer<ModalOverlay> dialog =
        showErrorDialog(m_behind, QStringLiteral("α"), QStringLiteral("β"));
    QSignalSpy closed(dialog.data(), &ModalOverlay::closed);
    // QWidget::close() counts as closing too: it emits closed once and removes the overlay from
    // the stack.
    dialog->close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!ModalOverlay::topmost(window()));

    // A dialog whose window goes away while it is open still reports closing.
    int closings = 0;
    ModalOverlay *orphan = showErrorDialog(m_behind, QStringLiteral("α"), QStringLiteral("β"));
    connect(orphan, &ModalOverlay::closed, this, [&] { ++closings; });
    // Destroying the window destroys the open dialog with it, and closed must still be emitted
    // once, synchronously, during that.
    m_window.reset();
    QCOMPARE(closings, 1);
    QVERIFY(ModalOverlay::openOverlays(nullptr).isEmpty());
  }

  void tabStaysInsideTheCard() {
    ModalOverlay *dialog = showConfirmationDialog(m_behind, QString(), QStringLiteral("α"), {}, {});
    QTRY_VERIFY(laidOut(dialog));
    auto *no = dialog->findChild<QPushButton *>(QStringLiteral("noButton"));
    auto *yes = dialog->findChild<QPushButton *>(QStringLiteral("yesButton"));
    // The no button gets the first focus. Tab cycles between the two buttons in both directions
    // and never leaves the card.
    QTRY_VERIFY(no->hasFocus());
    QTest::keyClick(no, Qt::Key_Tab);
    QVERIFY(yes->hasFocus());
    QTest::keyClick(yes, Qt::Key_Tab);
    QVERIFY(no->hasFocus());  // round again, never to the screen beneath
    QTest::keyClick(no, Qt::Key_Backtab);
    QVERIFY(yes->hasFocus());
  }

  void fullTextIsReadOnlySelectableAndFocused() {
    QStringList words;
    // 400 space-separated words form one paragraph, so the selected text below holds no paragraph
    // separators and can equal the input exactly.
    for (int i = 0; i < 400; ++i) words << QStringLiteral("σημείωση%1").arg(i);
    const QString text = words.join(u' ');
    ModalOverlay *dialog = ShowFullTextDialog().showShowFullTextDialog(m_behind, text);
    QCOMPARE(dialog->objectName(), QStringLiteral("fullTextDialog"));
    QTRY_VERIFY(laidOut(dialog));
    auto *view = dialog->findChild<QTextEdit *>();
    QVERIFY(view);
    QVERIFY(!dialog->findChild<QLabel *>(QStringLiteral("dialogTitle")));
    QCOMPARE(view->toPlainText(), text);
    // The text view has a fixed width of exactly 500 pixels.
    QCOMPARE(view->width(), 500);
    QCOMPARE(view->frameShape(), QFrame::NoFrame);
    QVERIFY(view->isReadOnly());
    QVERIFY(view->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTRY_VERIFY(view->hasFocus());
    // Typed characters are ignored because the view is read-only.
    QTest::keyClicks(view, QStringLiteral("xyz"));
    QCOMPARE(view->toPlainText(), text);
    // The user can select and copy.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view->textCursor().selectedText(), text);
    // Its menu offers copying, in Greek.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            view->mapToGlobal(QPoint(5, 5)));
    // The event goes to the viewport, where the text view handles context menus. The popup is then
    // read through activePopupWidget.
    QApplication::sendEvent(view->viewport(), &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList texts;
    for (QAction *action : menu->actions()) texts << action->text();
    // The menu is closed before the comparison, so it cannot stay open if the comparison fails.
    menu->close();
    // The menu has exactly two actions, in this order.
    QCOMPARE(texts, (QStringList{QStringLiteral("Αντιγραφή"), QStringLiteral("Επιλογή όλων")}));
    // Too long for the window: it scrolls, "ΟΚ" stays in sight.
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("okButton"));
    QVERIFY(window()->rect().contains(windowRect(ok)));
  }

  void previewScreenshot() {
    // Builds a form like a real screen, with two text fields in a row and a submit button, to get
    // a realistic picture of an error dialog over it.
    auto *form = new QWidget(window());
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto *name = new TextController(form);
    name->setText(QStringLiteral("Παπαδόπουλος"));
    CmTextField::Options firstOptions;
    firstOptions.title = QStringLiteral("Επώνυμο υπαλλήλου του γραφείου κτηματογράφησης");
    firstOptions.hintText = QStringLiteral("Επώνυμο");
    firstOptions.controller = name;
    firstOptions.hasBorder = true;
    auto *first = new CmTextField(firstOptions, form);
    CmTextField::Options secondOptions;
    secondOptions.title = QStringLiteral("Ποσό");
    secondOptions.hintText = QStringLiteral("Ποσό σε ευρώ");
    secondOptions.suffixIcon = materialIcon(MaterialIcon::euro, Theme::secondaryText);
    secondOptions.numberOnly = true;
    auto *second = new CmTextField(secondOptions, form);
    // Validating the empty number field sets its required-field error, which is checked once the
    // dialog is laid out.
    second->validate();
    // Side by side, as a form row sets them, so the long title is cut.
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    row->addWidget(first);
    row->addWidget(second);
    layout->addLayout(row);
    layout->addStretch();
    layout->addWidget(new CardButton(
                          QStringLiteral("Υποβολή"), [] {}, {},
                          materialIcon(MaterialIcon::arrowForward, Qt::white), form),
                      0, Qt::AlignHCenter);
    // The form replaces m_behind as the window's content. The pointer is set to null so nothing
    // later uses the deleted button.
    delete m_behind;
    m_behind = nullptr;
    window()->layout()->addWidget(form);
    form->show();
    // The window is enlarged for the preview, and the overlay must follow it before the grab,
    // hence the wait on its geometry.
    window()->resize(760, 620);
    ErrorDialog *dialog =
        showErrorDialog(form,
                        QStringLiteral("Δεν ήταν δυνατή η σύνδεση με τον διακομιστή. Ελέγξτε τη "
                                       "σύνδεσή σας στο διαδίκτυο και προσπαθήστε ξανά."),
                        QStringLiteral("Σφάλμα υποβολής"));
    QTRY_VERIFY(laidOut(dialog));
    QTRY_COMPARE(dialog->geometry(), window()->rect());
    QCOMPARE(second->errorText(), CmTextField::requiredMessage);
    // Settled: a message this short needs no scroll bar.
    QTRY_VERIFY(!dialog->findChild<QScrollArea *>()->verticalScrollBar()->isVisible());
    const QString path = QDir::currentPath() + QStringLiteral("/dialogs_preview.png");
    QVERIFY(window()->grab().save(path));
    QVERIFY(QFileInfo::exists(path));
  }
};

// Creates the application object and runs every private slot as a test. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"

/*
 * Tests CmTextField, a titled text box with validation, digit-only input, focus chaining, tapping
 * and theming. It also tests the TextController that holds the field's text and the FocusNode that
 * points at the field's editing widget. For each test, init builds a fresh, active window to hold
 * the fields and cleanup frees it. Input arrives as real key events: QTest key clicks for ASCII
 * and the local type helper for Greek and other scripts. Many checks sample pixels from grabbed
 * widgets to test borders, corners, icons and the error message.
 */
#include "ui/greek_texts.h"
#include "ui/icons.h"
#include "ui/templates/cm_text_field.h"
#include "ui/templates/icon_view.h"
#include "ui/templates/focus_node.h"
#include "ui/templates/text_controller.h"
#include "ui/test_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// The required-field message; errorText and the message label are compared against it exactly.
const QString kRequired = QStringLiteral("Το πεδίο αυτό είναι απαραίτητο");

// Types any text, Greek included, one key press per character, as a
// keyboard would (QTest::keyClicks knows only Latin-1 keys).
void type(QWidget *widget, const QString &text) {
  for (QChar c : text) {
    // Key code 0 with the character as its text, so only the widget's text handling sees it.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    // sendEvent delivers at once, so the text is in place when the helper returns.
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
}
}  // namespace

class TestCmTextField : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QWidget> m_window;
  QVBoxLayout *m_layout = nullptr;

  // Adds a field to the shown window.
  CmTextField *addField(const CmTextField::Options &options) {
    auto *field = new CmTextField(options, m_window.get());
    m_layout->addWidget(field);
    field->show();
    return field;
  }

  // Options with only a title set. Every other option keeps its default, and with those defaults
  // an empty field fails validate.
  static CmTextField::Options withTitle(const QString &title) {
    CmTextField::Options options;
    options.title = title;
    return options;
  }

 private Q_SLOTS:
  void initTestCase() {
    // Installs the Greek translations that the edit menu check relies on.
    installGreekLocalisation(*qApp);
    Theme::apply(*qApp);
  }

  void init() {
    m_window = std::make_unique<QWidget>();
    m_layout = new QVBoxLayout(m_window.get());
    // Active, so focus and key events reach the fields.
    QVERIFY(exposeTestWindow(*m_window, {480, 400}, /*active=*/true));
  }

  void cleanup() { m_window.reset(); }

  // Whitespace counts as text, so a required field fails only when its text is empty.
  void validation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("passes");
    QTest::newRow("required, empty") << QString() << true << false;
    QTest::newRow("required, spaces only") << QStringLiteral("   ") << true << true;
    QTest::newRow("required, one space") << QStringLiteral(" ") << true << true;
    QTest::newRow("required, text") << QStringLiteral("Σάμος") << true << true;
    QTest::newRow("not required, empty") << QString() << false << true;
    QTest::newRow("not required, text") << QStringLiteral("x") << false << true;
  }
  void validation() {
    QFETCH(QString, text);
    QFETCH(bool, required);
    QFETCH(bool, passes);
    auto *controller = new TextController(m_window.get());
    controller->setText(text);
    CmTextField::Options options = withTitle(QStringLiteral("Όνομα"));
    options.controller = controller;
    options.isRequired = required;
    CmTextField *field = addField(options);
    // The message label is found by object name; it exists from the start and stays hidden until
    // validate fails.
    auto *message = field->findChild<QLabel *>(QStringLiteral("cmTextFieldError"));
    QVERIFY(message);
    // Nothing is shown before the form asks.
    QVERIFY(!message->isVisible());
    QCOMPARE(field->errorText(), QString());

    // validate both returns the result and sets or clears the message.
    QCOMPARE(field->validate(), passes);
    QCOMPARE(field->errorText(), passes ? QString() : kRequired);
    QCOMPARE(message->isVisible(), !passes);
    if (!passes) {
      QCOMPARE(message->text(), kRequired);
      QCOMPARE(message->palette().color(QPalette::WindowText), Theme::error);
      // Under the text, inside the box.
      QWidget *box = field->lineEdit()->parentWidget();
      QCOMPARE(message->parentWidget(), box);
      // QTRY because the layout may place the message only after an event loop turn.
      QTRY_VERIFY(message->geometry().top() >= field->lineEdit()->geometry().bottom());
      QVERIFY(box->rect().contains(message->geometry()));
    }
  }

  void messageClearsOnTheNextSuccessfulValidation() {
    CmTextField *field = addField(withTitle(QStringLiteral("Επώνυμο")));
    QVERIFY(!field->validate());
    QCOMPARE(field->errorText(), kRequired);
    // Typing alone does not validate: the message stays until the next submission.
    type(field->lineEdit(), QStringLiteral("Π"));
    QCOMPARE(field->errorText(), kRequired);
    QVERIFY(field->validate());
    QCOMPARE(field->errorText(), QString());
    QVERIFY(!field->findChild<QLabel *>(QStringLiteral("cmTextFieldError"))->isVisible());
  }

  // validateAll checks every field instead of stopping at the first failure, and it is true only
  // when all of them pass.
  void validateAllShowsEveryMessage() {
    CmTextField *a = addField(withTitle(QStringLiteral("α")));
    CmTextField *b = addField(withTitle(QStringLiteral("β")));
    CmTextField *c = addField(withTitle(QStringLiteral("γ")));
    c->lineEdit()->setText(QStringLiteral("τιμή"));
    QVERIFY(!CmTextField::validateAll({a, b, c}));
    QCOMPARE(a->errorText(), kRequired);
    QCOMPARE(b->errorText(), kRequired);  // not only the first failure
    QCOMPARE(c->errorText(), QString());
    a->lineEdit()->setText(QStringLiteral("1"));
    b->lineEdit()->setText(QStringLiteral("2"));
    QVERIFY(CmTextField::validateAll({a, b, c}));
  }

  // With a child widget there is no line edit. The child fills the box, the text is empty,
  // validate always passes, and the focus node attaches to the child.
  void fieldWithChildIsNeverValidated() {
    auto *child = new QPushButton(QStringLiteral("Διαχειριστής"));
    auto *focus = new FocusNode(m_window.get());
    CmTextField::Options options = withTitle(QStringLiteral("Ρόλος"));
    options.child = child;
    options.focusNode = focus;
    CmTextField *field = addField(options);
    QVERIFY(!field->lineEdit());
    QVERIFY(!field->findChild<QLineEdit *>());
    QVERIFY(field->isAncestorOf(child));
    QVERIFY(child->isVisible());
    QCOMPARE(field->text(), QString());
    QVERIFY(field->validate());  // required by default, yet it passes
    QCOMPARE(field->errorText(), QString());
    QCOMPARE(focus->widget(), child);
  }

  // Only the ASCII digits 0 to 9 survive; any other character is dropped.
  void numberOnlyTyping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("letters among digits") << QStringLiteral("12a3") << QStringLiteral("123");
    QTest::newRow("minus sign") << QStringLiteral("-5") << QStringLiteral("5");
    QTest::newRow("decimal point") << QStringLiteral("3.14") << QStringLiteral("314");
    QTest::newRow("comma and space") << QStringLiteral("1 000,50") << QStringLiteral("100050");
    QTest::newRow("greek letters only") << QStringLiteral("αβγ") << QString();
    // The first character is a digit in another script; it is dropped even though Unicode classes
    // it as a digit.
    QTest::newRow("other scripts' digits") << QStringLiteral("٣4") << QStringLiteral("4");
    QTest::newRow("digits") << QStringLiteral("0099") << QStringLiteral("0099");
  }
  void numberOnlyTyping() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    auto *controller = new TextController(m_window.get());
    CmTextField::Options options;
    options.controller = controller;
    options.numberOnly = true;
    CmTextField *field = addField(options);
    // Records every textChanged, so the loop below can show that no rejected character was ever
    // emitted, even for a moment.
    QSignalSpy changes(controller, &TextController::textChanged);
    field->lineEdit()->setFocus();
    // Keyboard keys where QTest knows them, bare characters otherwise.
    bool latin1 = true;
    // Rows with any character at or above 0x80 go through type instead of keyClicks.
    for (QChar c : typed) latin1 = latin1 && c.unicode() < 0x80;
    if (latin1)
      QTest::keyClicks(field->lineEdit(), typed);
    else
      type(field->lineEdit(), typed);
    QCOMPARE(field->text(), kept);
    QCOMPARE(controller->text(), kept);
    // Nobody ever saw the dropped characters.
    for (const auto &change : std::as_const(changes)) {
      const QString value = change.at(0).toString();
      for (QChar c : value) QVERIFY2(c >= u'0' && c <= u'9', qPrintable(value));
    }
    // Digit-only fields also ask on-screen keyboards for digits.
    QCOMPARE(field->lineEdit()->inputMethodHints() & Qt::ImhDigitsOnly, Qt::ImhDigitsOnly);
  }

  // A paste keeps only the digits from the clipboard and leaves the cursor just after them. For
  // example, "19" with the cursor at 1 and "x2y" pasted gives "129" with the cursor at 2.
  void numberOnlyPasting_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursorAfter");
    QTest::newRow("12a3") << QString() << 0 << QStringLiteral("12a3") << QStringLiteral("123") << 3;
    QTest::newRow("-5") << QString() << 0 << QStringLiteral("-5") << QStringLiteral("5") << 1;
    QTest::newRow("no digits") << QStringLiteral("7") << 1 << QStringLiteral("abc")
                               << QStringLiteral("7") << 1;
    QTest::newRow("into the middle")
        << QStringLiteral("19") << 1 << QStringLiteral("x2y") << QStringLiteral("129") << 2;
    QTest::newRow("spaced number")
        << QString() << 0 << QStringLiteral(" 4 500 ") << QStringLiteral("4500") << 4;
  }
  void numberOnlyPasting() {
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    QFETCH(int, cursorAfter);
    auto *controller = new TextController(m_window.get());
    controller->setText(before);
    CmTextField::Options options;
    options.controller = controller;
    options.numberOnly = true;
    CmTextField *field = addField(options);
    QLineEdit *edit = field->lineEdit();
    edit->setFocus();
    edit->setCursorPosition(cursor);
    QApplication::clipboard()->setText(pasted);
    // Guards the paste checks below, which would mean nothing if the clipboard had not taken the
    // text.
    QCOMPARE(QApplication::clipboard()->text(), pasted);
    // Ctrl+V pastes through the line edit, the path the digit filter has to catch.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), after);
    QCOMPARE(edit->cursorPosition(), cursorAfter);
    QCOMPARE(controller->text(), after);
  }

  void plainFieldKeepsEverything() {
    CmTextField *field = addField({});
    type(field->lineEdit(), QStringLiteral("-5 a.1"));
    QCOMPARE(field->text(), QStringLiteral("-5 a.1"));
  }

  // A disabled field shows its text struck out and ignores keys and taps; setEnabled adds or lifts
  // the strike-through each time it is called.
  void disabledFieldIsStruckThroughAndTakesNoInput() {
    auto *controller = new TextController(m_window.get());
    controller->setText(QStringLiteral("Αθήνα"));
    CmTextField::Options options = withTitle(QStringLiteral("Γραφείο"));
    options.controller = controller;
    options.enabled = false;
    int taps = 0;
    options.onTap = [&taps] { ++taps; };
    CmTextField *field = addField(options);
    QLineEdit *edit = field->lineEdit();
    QVERIFY(edit->font().strikeOut());
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("Αθήνα"));
    QTest::keyClicks(edit, QStringLiteral("xyz"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("Αθήνα"));
    QCOMPARE(controller->text(), QStringLiteral("Αθήνα"));
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(taps, 0);
    // Turning it on later lifts the strike-through.
    field->setEnabled(true);
    QVERIFY(!edit->font().strikeOut());
    type(edit, QStringLiteral("!"));
    QCOMPARE(controller->text(), QStringLiteral("Αθήνα!"));
    field->setEnabled(false);
    QVERIFY(edit->font().strikeOut());
  }

  void enabledFieldIsNotStruckThrough() {
    CmTextField *field = addField({});
    QVERIFY(!field->lineEdit()->font().strikeOut());
    QVERIFY(field->lineEdit()->isEnabled());
  }

  // Enter moves the focus to nextFocusNode when one is given; only without one does it call
  // onLastFieldSubmitted.
  void enter_data() {
    QTest::addColumn<bool>("withNext");
    QTest::addColumn<bool>("withSubmit");
    QTest::addColumn<bool>("focusMoves");
    QTest::addColumn<int>("submits");
    QTest::newRow("next focus node") << true << false << true << 0;
    QTest::newRow("last field") << false << true << false << 1;
    QTest::newRow("both: the focus moves") << true << true << true << 0;
    QTest::newRow("neither") << false << false << false << 0;
  }
  void enter() {
    QFETCH(bool, withNext);
    QFETCH(bool, withSubmit);
    QFETCH(bool, focusMoves);
    QFETCH(int, submits);
    auto *firstNode = new FocusNode(m_window.get());
    auto *secondNode = new FocusNode(m_window.get());
    int submitted = 0;
    CmTextField::Options firstOptions;
    firstOptions.focusNode = firstNode;
    if (withNext) firstOptions.nextFocusNode = secondNode;
    if (withSubmit) firstOptions.onLastFieldSubmitted = [&submitted] { ++submitted; };
    CmTextField *first = addField(firstOptions);
    CmTextField::Options secondOptions;
    // The first field names this node before any widget is attached to it, so a node has to accept
    // being named before it is attached.
    secondOptions.focusNode = secondNode;  // built after the first names it
    CmTextField *second = addField(secondOptions);
    QCOMPARE(firstNode->widget(), first->lineEdit());
    QCOMPARE(secondNode->widget(), second->lineEdit());

    firstNode->requestFocus();
    QTRY_VERIFY(firstNode->hasFocus());
    QTest::keyClicks(first->lineEdit(), QStringLiteral("abc"));
    QTest::keyClick(first->lineEdit(), Qt::Key_Return);
    QCOMPARE(secondNode->hasFocus(), focusMoves);
    QCOMPARE(firstNode->hasFocus(), !focusMoves);
    QCOMPARE(submitted, submits);
    QCOMPARE(first->text(), QStringLiteral("abc"));  // Enter changes no text
    if (!focusMoves) {
      // Only when the focus stayed; then Key_Enter must submit once more, doubling the count.
      QTest::keyClick(first->lineEdit(), Qt::Key_Enter);  // the keypad key acts the same
      QCOMPARE(submitted, 2 * submits);
    }
  }

  // One title has no spaces and the other has many, so in both cases the eliding must be able to
  // cut in the middle of a word rather than only at a word break.
  void longTitleIsCutInsideAWordWithTooltip_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("one long word") << QStringLiteral("Αριθμόςπρωτοκόλλουδήλωσηςιδιοκτησίας");
    QTest::newRow("many words") << QStringLiteral(
        "Ημερομηνία παραλαβής των φακέλων από το γραφείο κτηματογράφησης");
  }
  void longTitleIsCutInsideAWordWithTooltip() {
    QFETCH(QString, title);
    // Clears any minimum size, so the window can be made as narrow as the loop needs.
    m_window->setMinimumSize(0, 0);
    CmTextField *field = addField(withTitle(title));
    QLabel *label = field->titleLabel();
    QVERIFY(label);
    QCOMPARE(label->toolTip(), title);
    QCOMPARE(label->font().pixelSize(), 16);
    QVERIFY(label->font().bold());
    QVERIFY(!label->wordWrap());

    // Wide enough: shown whole.
    m_window->resize(900, 400);
    QTRY_COMPARE(label->text(), title);

    // Narrower: cut with an ellipsis, at some width inside a word.
    bool cutInsideAWord = false;
    // Tries widths from 120 in steps of 7 until one of them cuts between two letters, giving up
    // after 400.
    for (int width = 120; width <= 400 && !cutInsideAWord; width += 7) {
      m_window->resize(width, 400);
      // Waits until the layout passes the window width on to the field, minus the layout's side
      // margins.
      QTRY_COMPARE(field->width(), width - m_layout->contentsMargins().left() -
                                       m_layout->contentsMargins().right());
      const QString shown = label->text();
      // 0x2026 is the horizontal ellipsis character.
      QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
      const QString kept = shown.chopped(1);
      QVERIFY(!kept.isEmpty());
      QVERIFY(title.startsWith(kept));
      // The elided text must fit inside the label's contents rect.
      QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
      // The cut falls inside a word when both the last kept character and the first dropped one
      // are letters.
      cutInsideAWord = kept.back().isLetter() && title.at(kept.size()).isLetter();
      QCOMPARE(label->toolTip(), title);
    }
    QVERIFY(cutInsideAWord);
  }

  void noTitleNoLabel() {
    CmTextField *field = addField({});
    QVERIFY(!field->titleLabel());
    // The only QLabel left is the hidden error message.
    QVERIFY(field->findChildren<QLabel *>().size() == 1);  // the (hidden) message only
  }

  // The controller and the line edit stay in step in both directions, and clearing the controller
  // empties the field, so a required field then fails validate.
  void controllerAndFieldStayInStep() {
    auto *controller = new TextController(m_window.get());
    controller->setText(QStringLiteral("αρχή"));
    CmTextField::Options options;
    options.controller = controller;
    CmTextField *field = addField(options);
    QLineEdit *edit = field->lineEdit();
    QCOMPARE(edit->text(), QStringLiteral("αρχή"));  // shown from the start

    controller->setText(QStringLiteral("από τη φόρμα"));
    QCOMPARE(edit->text(), QStringLiteral("από τη φόρμα"));

    edit->setFocus();
    edit->selectAll();
    type(edit, QStringLiteral("νέο"));
    QCOMPARE(controller->text(), QStringLiteral("νέο"));

    controller->clear();
    QCOMPARE(edit->text(), QString());
    QCOMPARE(field->text(), QString());
    QVERIFY(!field->validate());
  }

  // A read-only field still calls onTap, emits tapped and takes the focus on a click, while typing
  // changes nothing; only the controller can set its text.
  void readOnlyFieldIsTappableAndFocusable() {
    int taps = 0;
    CmTextField::Options options = withTitle(QStringLiteral("Ημερομηνία"));
    options.readOnly = true;
    options.onTap = [&taps] { ++taps; };
    options.controller = new TextController(m_window.get());
    CmTextField *field = addField(options);
    QSignalSpy tapped(field, &CmTextField::tapped);
    QLineEdit *edit = field->lineEdit();
    QVERIFY(edit->isReadOnly());
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(taps, 1);
    QCOMPARE(tapped.count(), 1);
    QTRY_VERIFY(edit->hasFocus());
    type(edit, QStringLiteral("12"));
    QCOMPARE(edit->text(), QString());
    // A chooser writes its answer through the controller.
    options.controller->setText(QStringLiteral("01-02-2024"));
    QCOMPARE(edit->text(), QStringLiteral("01-02-2024"));
    // The padding of the box is part of the field too.
    QWidget *box = edit->parentWidget();
    // x = 6 is inside the box but left of the line edit, which starts 20 pixels in from the drawn
    // edge at 3.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QCOMPARE(taps, 2);
  }

  // On an editable field a left click also calls onTap, a right click does not, and typing still
  // works.
  void tapOnEditableField() {
    int taps = 0;
    CmTextField::Options options;
    options.onTap = [&taps] { ++taps; };
    CmTextField *field = addField(options);
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    QCOMPARE(taps, 1);
    QTest::mouseClick(field->lineEdit(), Qt::RightButton);
    QCOMPARE(taps, 1);
    type(field->lineEdit(), QStringLiteral("ok"));
    QCOMPARE(field->text(), QStringLiteral("ok"));
  }

  void passwordHintAndSuffix() {
    CmTextField::Options options;
    options.hintText = QStringLiteral("Κωδικός πρόσβασης");
    options.isPassword = true;
    options.suffixIcon = materialIcon(MaterialIcon::lock, Theme::secondaryText);
    CmTextField *field = addField(options);
    QLineEdit *edit = field->lineEdit();
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->placeholderText(), QStringLiteral("Κωδικός πρόσβασης"));
    type(edit, QStringLiteral("μυστικό"));
    QCOMPARE(field->text(), QStringLiteral("μυστικό"));
    // Password echo shows mask characters instead of the typed text.
    QVERIFY(edit->displayText() != field->text());
    auto *suffix = field->findChild<IconView *>(QStringLiteral("cmTextFieldSuffix"));
    QVERIFY(suffix);
    QTRY_VERIFY(suffix->geometry().left() >= edit->geometry().right());  // at the end
    QCOMPARE(suffix->size(), QSize(24, 24));
    // The lock is drawn when the field is painted: dark pixels on the white box.
    const QImage drawn = suffix->grab().toImage();
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (qGray(drawn.pixel(x, y)) < 160) ++inked;
    QVERIFY2(inked > 20, qPrintable(QString::number(inked)));

    CmTextField *plain = addField({});
    QCOMPARE(plain->lineEdit()->echoMode(), QLineEdit::Normal);
    QVERIFY(!plain->findChild<IconView *>(QStringLiteral("cmTextFieldSuffix")));
  }

  void innerMarginIsTwenty() {
    CmTextField *field = addField({});
    QWidget *box = field->lineEdit()->parentWidget();
    QTRY_VERIFY(box->width() > 100);
    const QRect edit = field->lineEdit()->geometry();
    // The box draws 3 pixels inside its widget rect to leave room for the shadow; the line edit
    // must sit 20 in from that drawn edge on every side.
    const QRect drawn = box->rect().adjusted(3, 3, -3, -3);  // inside the shadow
    QCOMPARE(edit.left() - drawn.left(), 20);
    QCOMPARE(edit.top() - drawn.top(), 20);
    QCOMPARE(drawn.right() - edit.right(), 20);
    QCOMPARE(drawn.bottom() - edit.bottom(), 20);
  }

  // The page is built and filled before it is shown, so autofocus must act when the field is
  // shown, not when it is constructed.
  void autofocusTakesTheFocusWhenShown() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    CmTextField::Options plain;
    auto *first = new CmTextField(plain, page);
    CmTextField::Options focused;
    focused.autofocus = true;
    auto *second = new CmTextField(focused, page);
    layout->addWidget(first);
    layout->addWidget(second);
    QVERIFY(!second->lineEdit()->hasFocus());
    m_layout->addWidget(page);
    page->show();
    QTRY_VERIFY(second->lineEdit()->hasFocus());
    QVERIFY(!first->lineEdit()->hasFocus());
  }

  void focusBorderOnlyWhenAsked_data() {
    QTest::addColumn<bool>("hasBorder");
    QTest::newRow("with border") << true;
    QTest::newRow("without border") << false;
  }
  void focusBorderOnlyWhenAsked() {
    QFETCH(bool, hasBorder);
    CmTextField::Options options;
    options.hasBorder = hasBorder;
    CmTextField *field = addField(options);
    auto *other = new QPushButton(QStringLiteral("άλλο"), m_window.get());
    m_layout->addWidget(other);
    other->show();
    QWidget *box = field->lineEdit()->parentWidget();
    QTRY_VERIFY(box->width() > 100);
    // A point on the left edge of the box, level with its middle.
    const QPoint edge(4, box->height() / 2);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    const QColor rest = box->grab().toImage().pixelColor(edge);
    QCOMPARE(rest.rgb(), QColor(Qt::white).rgb());
    field->lineEdit()->setFocus();
    QTRY_VERIFY(field->lineEdit()->hasFocus());
    const QColor focused = box->grab().toImage().pixelColor(edge);
    if (hasBorder) {
      // A coloured border: its blue and red channels differ by more than 100, which white or grey
      // never do.
      QVERIFY2(qAbs(focused.blue() - focused.red()) > 100, qPrintable(focused.name()));
    } else {
      QCOMPARE(focused.rgb(), rest.rgb());
    }
  }

  void customRadiusIsDrawn() {
    CmTextField::Options round;
    round.radius = 30;
    CmTextField::Options square;
    square.radius = 0;
    CmTextField *a = addField(round);
    CmTextField *b = addField(square);
    QWidget *boxA = a->lineEdit()->parentWidget();
    QWidget *boxB = b->lineEdit()->parentWidget();
    QTRY_VERIFY(boxA->width() > 100 && boxB->width() > 100);
    // Just inside the top-left corner of the drawn box: white only when square.
    const QPoint corner(4, 4);
    QVERIFY(boxA->grab().toImage().pixelColor(corner).rgb() != QColor(Qt::white).rgb());
    QCOMPARE(boxB->grab().toImage().pixelColor(corner).rgb(), QColor(Qt::white).rgb());
  }

  void editMenuIsGreek() {
    CmTextField *field = addField({});
    QLineEdit *edit = field->lineEdit();
    edit->setText(QStringLiteral("κείμενο"));
    edit->setFocus();
    edit->selectAll();
    // Opens the standard context menu by sending the event directly; the loop below strips the
    // shortcut text after a tab and the & mnemonic from each label.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList texts;
    for (QAction *action : menu->actions())
      if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0).remove(u'&');
    menu->close();
    QVERIFY2(texts.contains(QStringLiteral("Αντιγραφή")), qPrintable(texts.join(u',')));
    QVERIFY(texts.contains(QStringLiteral("Επικόλληση")));
    QVERIFY(texts.contains(QStringLiteral("Επιλογή όλων")));
    for (const QString &text : std::as_const(texts)) {
      bool latin = false;
      // Any ASCII letter in a label is a sign that the entry was not translated.
      for (QChar c : text) latin = latin || (c.isLetter() && c.unicode() < 0x80);
      QVERIFY2(!latin, qPrintable(text));
    }
  }

  // A FocusNode accepts requestFocus both before it has a widget and after its field is deleted;
  // deleting the field detaches the node and leaves widget() null.
  void focusNodeRequestsFocusOnceAttached() {
    FocusNode node;
    node.requestFocus();  // nothing attached yet: harmless
    QVERIFY(!node.hasFocus());
    CmTextField::Options options;
    options.focusNode = &node;
    CmTextField *field = addField(options);
    QCOMPARE(node.widget(), field->lineEdit());
    node.requestFocus();
    QTRY_VERIFY(node.hasFocus());
    delete field;
    QVERIFY(!node.widget());
    node.requestFocus();
  }
};

// Generates main with a QApplication and runs every private slot, data-driven ones once per row.
QTEST_MAIN(TestCmTextField)
#include "test_cm_text_field.moc"

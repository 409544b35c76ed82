#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

// The base of every dialog of the program: a scrim over the whole window of
// the calling screen with a white rounded card in its centre. While it is
// open nothing beneath it takes input; Tab cycles inside the card.
// Overlays stack: the last opened is the topmost. An overlay deletes itself
// once closed.
class ModalOverlay : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    bool closeOnOutsideTap = true;  // a press on the scrim closes it
    bool closeOnEscape = true;      // the back/escape key closes it
  };

  ModalOverlay(QWidget *context, Options options);
  ~ModalOverlay() override;

  // The white card; give it a layout and content before open().
  QFrame *card() const { return m_card; }

  // Shows the overlay above everything in the window and moves the focus
  // into the card (to the widget that asked for it with setFocus, else the
  // first focusable one).
  void open();
  bool isOpen() const { return m_open; }

  // Every overlay open in the window of `context`, oldest first.
  static QList<ModalOverlay *> openOverlays(const QWidget *context);
  static ModalOverlay *topmost(const QWidget *context);
  // Closes the topmost overlay of the window; false when none was open.
  static bool closeTopmost(const QWidget *context);
  // Closes every overlay of the window, topmost first.
  static void closeAll(const QWidget *context);

 public Q_SLOTS:
  // Closes the overlay, emits closed() and deletes it later. Safe to call twice.
  void dismiss();

 Q_SIGNALS:
  void closed();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void fitToWindow();

  Options m_options;
  QFrame *m_card;
  QPointer<QWidget> m_previousFocus;
  bool m_open = false;
};

// The pieces the standard dialogs build their cards from, for any dialog of
// the program that should look like them.
namespace DialogParts {
constexpr int padding = 24;     // between the card's edge and its content
constexpr int bodyWidth = 380;  // preferred width of a message body

// A title in bold, centred, wrapping when long; object name "dialogTitle".
QLabel *title(const QString &text, QWidget *parent = nullptr);
// Keeps a wrapping label on one line while its text fits in `maxWidth`.
void preferOneLine(QLabel *label, int maxWidth);
// The icon, a gap of 10 and the title, centred on one line.
QWidget *titleBlock(char16_t glyph, const QColor &iconColor, const QString &text,
                    QWidget *parent = nullptr);
// The message, centred, wrapping, selectable; object name "dialogMessage".
QLabel *message(const QString &text, QWidget *parent = nullptr);
// A borderless region that scrolls `content` vertically when the card is too
// short for it; it asks for the height `content` needs at `bodyWidth`.
QScrollArea *scrollingBody(QWidget *content, QWidget *parent = nullptr);
// The flat "ΟΚ" button (object name "okButton"); it closes `dialog`.
QPushButton *okButton(ModalOverlay *dialog);
// Fills the card of `dialog` with the layout of the error, success and
// warning dialogs: title block, scrolling message (none when it is empty)
// and "ΟΚ" at the bottom.
void buildMessageCard(ModalOverlay *dialog, char16_t glyph, const QColor &iconColor,
                      const QString &title, const QString &message);
}  // namespace DialogParts

#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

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
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void fitToWindow();

  Options m_options;
  QFrame *m_card;
  QPointer<QWidget> m_previousFocus;
  bool m_open = false;
};

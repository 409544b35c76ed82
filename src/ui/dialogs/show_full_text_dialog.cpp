#include "ui/dialogs/show_full_text_dialog.h"

#include "ui/theme.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <cmath>
#include <memory>

namespace {

constexpr int kTextWidth = 500;

// A read-only text box 500 wide that asks for the whole height of its text;
// when the window is shorter the overlay caps the card and the box scrolls.
class FullTextView final : public QTextEdit {
 public:
  explicit FullTextView(const QString &text, QWidget *parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("fullTextView"));
    setPlainText(text);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setFont(Theme::font(16));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);  // Tab reaches "ΟΚ"
    setFixedWidth(kTextWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Laid out once on a copy, with room kept for a scroll bar, so the hint
    // never changes with the box's own state.
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(kTextWidth - 2 * frameWidth() - verticalScrollBar()->sizeHint().width());
    m_textHeight = int(std::ceil(copy->size().height()));
  }

  QSize sizeHint() const override { return QSize(kTextWidth, m_textHeight + 2 * frameWidth()); }

  QSize minimumSizeHint() const override {
    return QSize(kTextWidth, 2 * fontMetrics().lineSpacing() + 2 * frameWidth());
  }

 protected:
  // Qt's own menu would be in English; the text is read-only, so copying and
  // selecting are all it needs.
  void contextMenuEvent(QContextMenuEvent *event) override {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction = menu->addAction(QStringLiteral("Αντιγραφή"), this, &QTextEdit::copy);
    copyAction->setEnabled(textCursor().hasSelection());
    menu->addAction(QStringLiteral("Επιλογή όλων"), this, &QTextEdit::selectAll);
    menu->popup(event->globalPos());
  }

 private:
  int m_textHeight = 0;
};

}  // namespace

ModalOverlay *ShowFullTextDialog::showShowFullTextDialog(QWidget *context, const QString &text) {
  auto *dialog = new ModalOverlay(context, {.closeOnOutsideTap = true, .closeOnEscape = true});
  dialog->setObjectName(QStringLiteral("fullTextDialog"));
  QFrame *card = dialog->card();
  auto *layout = new QVBoxLayout(card);
  layout->setContentsMargins(DialogParts::padding, DialogParts::padding, DialogParts::padding, 14);
  layout->setSpacing(12);
  auto *view = new FullTextView(text, card);
  layout->addWidget(view, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(DialogParts::okButton(dialog));
  layout->addLayout(buttons);
  view->setFocus(Qt::PopupFocusReason);  // open() gives the focus to it
  dialog->open();
  return dialog;
}

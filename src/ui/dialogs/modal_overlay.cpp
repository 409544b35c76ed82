#include "ui/dialogs/modal_overlay.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

namespace {
constexpr int kMargin = 40;  // space kept between the card and the window edge

QList<QPointer<ModalOverlay>> &registry() {
  static QList<QPointer<ModalOverlay>> overlays;
  return overlays;
}

// A scroll area that asks for the height its content needs at the body width,
// so a short message gets a card that fits it and a long one gets as much of
// the window as the overlay allows, the rest scrolling.
class BodyScrollArea final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    return QSize(DialogParts::bodyWidth, contentHeight(DialogParts::bodyWidth)) +
           QSize(frame, frame);
  }

  QSize minimumSizeHint() const override {
    const int frame = 2 * frameWidth();
    const int lines = 2 * fontMetrics().lineSpacing();
    return QSize(120 + frame, qMin(contentHeight(DialogParts::bodyWidth), lines) + frame);
  }

 private:
  int contentHeight(int width) const {
    const QWidget *content = widget();
    if (!content) return 0;
    return content->hasHeightForWidth() ? content->heightForWidth(width)
                                        : content->sizeHint().height();
  }
};
}  // namespace

ModalOverlay::ModalOverlay(QWidget *context, Options options)
    : QWidget(context ? context->window() : nullptr), m_options(options), m_card(new QFrame(this)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusPolicy(Qt::NoFocus);
  m_card->setObjectName(QStringLiteral("dialogCard"));
  m_card->setAutoFillBackground(false);
  m_card->setStyleSheet(
      QStringLiteral("QFrame#dialogCard { background: white; border-radius: %1px; }")
          .arg(Theme::dialogRadius));
  auto *shadow = new QGraphicsDropShadowEffect(m_card);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 6);
  shadow->setColor(QColor(0, 0, 0, 60));
  m_card->setGraphicsEffect(shadow);

  auto *layout = new QGridLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addWidget(m_card, 0, 0, Qt::AlignCenter);
  hide();
  // Taken now, before the content is built: a dialog may ask for the focus
  // for one of its widgets before open().
  m_previousFocus = QApplication::focusWidget();
}

ModalOverlay::~ModalOverlay() {
  registry().removeAll(QPointer<ModalOverlay>(this));
  registry().removeAll(QPointer<ModalOverlay>());
  // Destroyed while open (its window went away): whoever waits for the
  // dialog to close must still hear of it.
  if (m_open) {
    m_open = false;
    Q_EMIT closed();
  }
}

void ModalOverlay::open() {
  if (m_open) return;
  m_open = true;
  registry().append(this);
  QWidget *focus = QApplication::focusWidget();
  if (focus && !isAncestorOf(focus)) m_previousFocus = focus;
  if (parentWidget()) parentWidget()->installEventFilter(this);
  fitToWindow();
  show();
  raise();
  QWidget *target = m_card->focusWidget();
  if (!target) {
    target = m_card->nextInFocusChain();
    while (target && target != m_card &&
           !((target->focusPolicy() & Qt::TabFocus) && target->isVisible() && target->isEnabled()))
      target = target->nextInFocusChain();
    if (target == m_card || (target && !m_card->isAncestorOf(target))) target = nullptr;
  }
  if (target)
    target->setFocus(Qt::PopupFocusReason);
  else
    m_card->setFocus(Qt::PopupFocusReason);
}

void ModalOverlay::dismiss() {
  if (!m_open) return;
  m_open = false;
  registry().removeAll(QPointer<ModalOverlay>(this));
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  hide();
  // Give the focus back to where it was before, unless a screen took it meanwhile.
  if (m_previousFocus && m_previousFocus->isVisible())
    m_previousFocus->setFocus(Qt::PopupFocusReason);
  Q_EMIT closed();
  deleteLater();
}

QList<ModalOverlay *> ModalOverlay::openOverlays(const QWidget *context) {
  QList<ModalOverlay *> result;
  const QWidget *window = context ? context->window() : nullptr;
  for (const auto &overlay : std::as_const(registry()))
    if (overlay && overlay->m_open && (!window || overlay->window() == window))
      result.append(overlay);
  return result;
}

ModalOverlay *ModalOverlay::topmost(const QWidget *context) {
  const auto overlays = openOverlays(context);
  return overlays.isEmpty() ? nullptr : overlays.last();
}

bool ModalOverlay::closeTopmost(const QWidget *context) {
  if (ModalOverlay *overlay = topmost(context)) {
    overlay->dismiss();
    return true;
  }
  return false;
}

void ModalOverlay::closeAll(const QWidget *context) {
  while (closeTopmost(context)) {
  }
}

void ModalOverlay::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Theme::scrim);
}

void ModalOverlay::mousePressEvent(QMouseEvent *event) {
  // Presses inside the card are taken by its children; what arrives here is
  // a press on the scrim.
  if (!m_card->geometry().contains(event->position().toPoint()) && m_options.closeOnOutsideTap)
    dismiss();
  event->accept();
}

void ModalOverlay::keyPressEvent(QKeyEvent *event) {
  // Escape is this platform's back action.
  if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) && m_options.closeOnEscape)
    dismiss();
  // Keys the card did not use stop here: the screen beneath takes no input.
  event->accept();
}

void ModalOverlay::closeEvent(QCloseEvent *event) {
  // close() must not leave a hidden overlay counted as open.
  event->accept();
  dismiss();
}

bool ModalOverlay::focusNextPrevChild(bool next) {
  // Keep Tab inside the card: walk the focus chain, wrapping round within it.
  QWidget *current = QApplication::focusWidget();
  if (!current || !m_card->isAncestorOf(current)) current = m_card;
  QWidget *candidate = current;
  for (int guard = 0; guard < 1000; ++guard) {
    candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    if (candidate == current) break;
    if (m_card->isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled() &&
        (candidate->focusPolicy() & Qt::TabFocus)) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return true;
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) fitToWindow();
  return QWidget::eventFilter(watched, event);
}

void ModalOverlay::fitToWindow() {
  if (!parentWidget()) return;
  setGeometry(parentWidget()->rect());
  m_card->setMaximumSize(qMax(0, width() - 2 * kMargin), qMax(0, height() - 2 * kMargin));
}

namespace DialogParts {

QLabel *title(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("dialogTitle"));
  label->setTextFormat(Qt::PlainText);
  label->setFont(Theme::font(18, QFont::Bold));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  preferOneLine(label, bodyWidth);
  return label;
}

void preferOneLine(QLabel *label, int maxWidth) {
  // A wrapping label asks for a narrow, tall shape; a short text should stay
  // on one line, a long one wrap at `maxWidth`.
  const int oneLine = label->fontMetrics().horizontalAdvance(label->text()) + 2;
  label->setMinimumWidth(qMin(oneLine, maxWidth));
}

QWidget *titleBlock(char16_t glyph, const QColor &iconColor, const QString &text, QWidget *parent) {
  constexpr int iconSize = 30;
  auto *block = new QWidget(parent);
  auto *layout = new QHBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto *icon = new QLabel(block);
  icon->setObjectName(QStringLiteral("dialogIcon"));
  icon->setPixmap(
      materialIcon(glyph, iconColor).pixmap(QSize(iconSize, iconSize), block->devicePixelRatioF()));
  icon->setFixedSize(iconSize, iconSize);
  layout->addStretch();
  layout->addWidget(icon);
  if (!text.isEmpty()) {
    QLabel *label = title(text, block);
    preferOneLine(label, bodyWidth - iconSize - layout->spacing());
    layout->addWidget(label);
  }
  layout->addStretch();
  return block;
}

QLabel *message(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("dialogMessage"));
  label->setTextFormat(Qt::PlainText);
  label->setFont(Theme::font(16));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Selected text is copied with Ctrl+C; Qt's menu for it would be in English.
  label->setContextMenuPolicy(Qt::PreventContextMenu);
  return label;
}

QScrollArea *scrollingBody(QWidget *content, QWidget *parent) {
  auto *area = new BodyScrollArea(parent);
  area->setObjectName(QStringLiteral("dialogBody"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  // Scrolled with the wheel or after a click; Tab goes to the buttons.
  area->setFocusPolicy(Qt::ClickFocus);
  return area;
}

QPushButton *okButton(ModalOverlay *dialog) {
  // Omicron and kappa: the label is Greek, not the Latin "OK".
  auto *button = new QPushButton(QStringLiteral("\u039F\u039A"), dialog->card());
  button->setObjectName(QStringLiteral("okButton"));
  button->setFont(Theme::font(16, QFont::Medium));
  button->setCursor(Qt::PointingHandCursor);
  // Enter presses it too, as it would in a native dialog.
  button->setAutoDefault(true);
  button->setFlat(true);
  const QColor p = Theme::primary;
  button->setStyleSheet(
      // The focus ring is the border (Qt's own dotted focus frame is turned
      // off with the outline); transparent at rest so nothing moves.
      QStringLiteral("QPushButton { border: %5px solid transparent; border-radius: 18px;"
                     " padding: 6px 16px; min-width: 40px; color: %1; background: transparent;"
                     " outline: none; }"
                     " QPushButton:hover, QPushButton:focus { background: rgba(%2,%3,%4,20); }"
                     " QPushButton:focus { border-color: %6; }"
                     " QPushButton:pressed { background: rgba(%2,%3,%4,46); }")
          .arg(p.name())
          .arg(p.red())
          .arg(p.green())
          .arg(p.blue())
          .arg(Theme::focusRingWidth)
          .arg(Theme::focusRing.name()));
  QObject::connect(button, &QPushButton::clicked, dialog, &ModalOverlay::dismiss);
  return button;
}

void buildMessageCard(ModalOverlay *dialog, char16_t glyph, const QColor &iconColor,
                      const QString &titleText, const QString &messageText) {
  QFrame *card = dialog->card();
  card->setMinimumWidth(300);
  auto *layout = new QVBoxLayout(card);
  layout->setContentsMargins(padding, padding, padding, 14);
  layout->setSpacing(16);
  layout->addWidget(titleBlock(glyph, iconColor, titleText, card));
  if (!messageText.isEmpty()) layout->addWidget(scrollingBody(message(messageText), card), 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton(dialog));
  layout->addLayout(buttons);
}

}  // namespace DialogParts

#include "ui/dialogs/modal_overlay.h"

#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

namespace {
constexpr int kMargin = 40;  // space kept between the card and the window edge

QList<QPointer<ModalOverlay>> &registry() {
  static QList<QPointer<ModalOverlay>> overlays;
  return overlays;
}
}  // namespace

ModalOverlay::ModalOverlay(QWidget *context, Options options)
    : QWidget(context ? context->window() : nullptr), m_options(options), m_card(new QFrame(this)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusPolicy(Qt::NoFocus);
  m_card->setObjectName(QStringLiteral("dialogCard"));
  m_card->setAutoFillBackground(false);
  m_card->setStyleSheet(QStringLiteral("QFrame#dialogCard { background: white; border-radius: %1px; }")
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
}

ModalOverlay::~ModalOverlay() {
  registry().removeAll(QPointer<ModalOverlay>(this));
  registry().removeAll(QPointer<ModalOverlay>());
}

void ModalOverlay::open() {
  if (m_open) return;
  m_open = true;
  registry().append(this);
  m_previousFocus = QApplication::focusWidget();
  if (parentWidget()) parentWidget()->installEventFilter(this);
  fitToWindow();
  show();
  raise();
  QWidget *target = m_card->focusWidget();
  if (!target) {
    target = m_card->nextInFocusChain();
    while (target && target != m_card && !(target->focusPolicy() & Qt::TabFocus))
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
  if (m_previousFocus && m_previousFocus->isVisible()) m_previousFocus->setFocus(Qt::PopupFocusReason);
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
  if (event->key() == Qt::Key_Escape) {
    if (m_options.closeOnEscape) dismiss();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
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

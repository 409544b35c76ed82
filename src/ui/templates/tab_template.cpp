/*
 * Draws a tab as an icon above an elided label, sized from fixed paddings and the font. A left
 * click, Space, Return or Enter emits clicked(). Painting reads only m_selected and hasFocus(), so
 * setSelected() repaints only when the state actually changes.
 */
#include "ui/templates/tab_template.h"

#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kIconSize = 24;
constexpr int kPadding = 12;   // left, right and above the icon
constexpr int kIconGap = 6;    // between icon and label
constexpr int kIndicator = 3;  // height of the selected tab's line
constexpr int kLabelSize = 14;
}  // namespace

TabTemplate::TabTemplate(const QIcon &icon, const QString &label, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_label(label) {
  setToolTip(label);
  setFont(Theme::font(kLabelSize, QFont::Medium));
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(label);
}

void TabTemplate::setSelected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  update();
}

QRect TabTemplate::labelRect() const {
  const int top = kPadding + kIconSize + kIconGap;
  // The label starts below the icon, 12 + 24 + 6 = 42 pixels from the top. It is as wide as the
  // tab less 12 pixels on each side, and never negative.
  return QRect(kPadding, top, qMax(0, width() - 2 * kPadding), fontMetrics().height());
}

QString TabTemplate::shownLabel() const {
  // elidedText cuts between any two characters, not only between words.
  return fontMetrics().elidedText(m_label, Qt::ElideRight, labelRect().width());
}

QSize TabTemplate::sizeHint() const {
  // Icon, gap, one line of text and the indicator, padded above and below: 57 pixels plus the
  // font's line height.
  const int height =
      kPadding + kIconSize + kIconGap + fontMetrics().height() + kPadding + kIndicator;
  return {fontMetrics().horizontalAdvance(m_label) + 2 * kPadding, height};
}

QSize TabTemplate::minimumSizeHint() const {
  // The narrowest tab still fits the icon with its side padding: 24 + 2 × 12 = 48 pixels.
  return {kIconSize + 2 * kPadding, sizeHint().height()};
}

void TabTemplate::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = m_selected ? Theme::primary : Theme::disabled;

  const QRect iconRect((width() - kIconSize) / 2, kPadding, kIconSize, kIconSize);
  m_icon.paint(&painter, iconRect, Qt::AlignCenter, m_selected ? QIcon::Normal : QIcon::Disabled);

  painter.setPen(color);
  painter.drawText(labelRect(), Qt::AlignCenter | Qt::TextSingleLine, shownLabel());

  if (m_selected) painter.fillRect(0, height() - kIndicator, width(), kIndicator, color);
  if (hasFocus()) {
    QColor focus = Theme::primary;
    focus.setAlpha(30);
    // The focus tint leaves out the bottom strip, so the indicator line stays visible.
    painter.fillRect(rect().adjusted(0, 0, 0, -kIndicator), focus);
  }
}

// Accepting the press makes this widget receive the matching release.
void TabTemplate::mousePressEvent(QMouseEvent *event) { event->accept(); }

void TabTemplate::mouseReleaseEvent(QMouseEvent *event) {
  // A release outside the tab, after dragging off it, emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT clicked();
  event->accept();
}

void TabTemplate::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Q_EMIT clicked();
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

/*
 * Paints one fixed square icon, centred, and switches to the icon's disabled mode whenever the
 * widget is disabled.
 */
#include "ui/templates/icon_view.h"

#include <QPainter>

IconView::IconView(const QIcon &icon, int size, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size) {
  setFixedSize(size, size);
}

QSize IconView::sizeHint() const { return {m_size, m_size}; }

void IconView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  m_icon.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

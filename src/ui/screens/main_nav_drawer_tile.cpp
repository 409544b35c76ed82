/*
 * Paints a navigation tile as a rounded card holding an icon glyph and a one-line label. labelRect
 * is the shared geometry: paintEvent draws into it, and shownLabel elides the text to its width.
 * The tooltip handling compares that elided text with the full label to decide whether to show the
 * tooltip. The click action runs through QAbstractButton's clicked signal.
 */
#include "ui/screens/main_nav_drawer_tile.h"

#include "ui/theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {
constexpr int kGap = 16;
constexpr int kIconSize = 24;
}  // namespace

MainNavDrawerTile::MainNavDrawerTile(const QString &label, char16_t icon,
                                     std::function<void()> action, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_selected(selected) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // 66 px in all: the 56 px card plus a 5 px margin above and below.
  setFixedHeight(tileHeight + 2 * tileMargin);
  // The action is moved into the lambda, so the tile keeps its own copy for as long as it lives.
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void MainNavDrawerTile::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  update();
}

QRect MainNavDrawerTile::labelRect() const {
  // The label starts at 5 + 16 + 24 + 16 = 61 px and ends one gap before the right margin; a 250
  // px tile leaves 250 - 61 - 5 - 16 = 168 px. The width is clamped at 0.
  const int left = tileMargin + kGap + kIconSize + kGap;
  return QRect(left, tileMargin, qMax(0, width() - left - tileMargin - kGap), tileHeight);
}

QString MainNavDrawerTile::shownLabel() const {
  // Cut at any character, not only between words.
  return QFontMetrics(Theme::font(16)).elidedText(text(), Qt::ElideRight, labelRect().width());
}

QSize MainNavDrawerTile::sizeHint() const {
  const int labelWidth = QFontMetrics(Theme::font(16)).horizontalAdvance(text());
  // Two margins, three gaps and the icon add 82 px to the full width of the label.
  return {2 * tileMargin + 3 * kGap + kIconSize + labelWidth, tileHeight + 2 * tileMargin};
}

// A zero minimum width lets the panel narrow the tile; the label is then elided instead of the
// tile overflowing.
QSize MainNavDrawerTile::minimumSizeHint() const { return {0, tileHeight + 2 * tileMargin}; }

bool MainNavDrawerTile::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(event);
    // The tooltip appears only when the drawn label is cut; otherwise any open tooltip is hidden.
    // The event is consumed either way.
    if (shownLabel() != text())
      QToolTip::showText(help->globalPos(), text(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QAbstractButton::event(event);
}

void MainNavDrawerTile::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(tileMargin, tileMargin, -tileMargin, -tileMargin);
  QPainterPath path;
  path.addRoundedRect(card, Theme::dialogRadius, Theme::dialogRadius);
  QColor fill = m_selected ? Theme::primary : Theme::card;
  // Hover or focus darkens an unselected tile slightly, while a selected one stays in the primary
  // colour.
  if (!m_selected && (underMouse() || hasFocus())) fill = fill.darker(104);
  painter.fillPath(path, fill);

  const QColor iconColour = m_selected ? Theme::pageBackground : Theme::bodyText;
  const QColor labelColour = m_selected ? Theme::pageBackground : Theme::secondaryText;

  QFont iconFont(Theme::iconFontFamily());
  iconFont.setPixelSize(kIconSize);
  painter.setFont(iconFont);
  painter.setPen(iconColour);
  painter.drawText(QRect(tileMargin + kGap, tileMargin, kIconSize, tileHeight), Qt::AlignCenter,
                   QString(QChar(m_icon)));

  painter.setFont(Theme::font(16));
  painter.setPen(labelColour);
  painter.drawText(labelRect(), Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
}

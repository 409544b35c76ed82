/*
 * Sizes and paints the raised action button and runs its action on click or Enter. The constructor
 * ties clicks to the stored action. sizeHint and paintEvent both use contentWidth for the
 * icons-plus-label width, with the shadow margins kept free around the body. paintEvent picks a
 * fill by state, draws the shadow layers and the focus ring, then lays out the icons and an elided
 * label on one centred line.
 */
#include "ui/templates/card_button.h"

#include "ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconSize = 24;
constexpr int kGap = 10;
// Added on both sides of the content: a 100 px label without icons asks for 100 + 64 + 4 = 168 px.
constexpr int kPaddingX = 32;
constexpr int kPaddingY = 10 + 8;  // the theme's 10 plus the button's own 8
// Room around the body for its shadow: the button looks raised.
constexpr QMargins kShadow(2, 1, 2, 3);
}  // namespace

CardButton::CardButton(const QString &label, std::function<void()> action, const QIcon &iconBefore,
                       const QIcon &iconAfter, QWidget *parent)
    : QPushButton(label, parent),
      m_action(std::move(action)),
      m_iconBefore(iconBefore),
      m_iconAfter(iconAfter) {
  setFont(Theme::font(16, QFont::Medium));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  connect(this, &QPushButton::clicked, this, [this] {
    // A copy: the action may delete this button (a screen that replaces itself).
    if (auto action = m_action) action();
  });
}

// Repaints at once; an invalid colour returns the button to state shading.
void CardButton::setFixedColor(const QColor &color) {
  m_fixedColor = color;
  update();
}

// The label's advance plus 34 px (24 icon, 10 gap) for each icon present; paintEvent subtracts the
// label again to get the icons' share.
int CardButton::contentWidth() const {
  int width = fontMetrics().horizontalAdvance(text());
  if (!m_iconBefore.isNull()) width += kIconSize + kGap;
  if (!m_iconAfter.isNull()) width += kGap + kIconSize;
  return width;
}

QSize CardButton::sizeHint() const {
  const bool hasIcon = !m_iconBefore.isNull() || !m_iconAfter.isNull();
  // With a 20 px font and an icon, the line is 24 high and the hint 24 + 36 + 4 = 64 px.
  const int lineHeight = qMax(fontMetrics().height(), hasIcon ? kIconSize : 0);
  return QSize(contentWidth() + 2 * kPaddingX + kShadow.left() + kShadow.right(),
               lineHeight + 2 * kPaddingY + kShadow.top() + kShadow.bottom());
}

QSize CardButton::minimumSizeHint() const {
  // Narrower than the hint is fine: the label is elided.
  return QSize(2 * kPaddingX, sizeHint().height());
}

void CardButton::keyPressEvent(QKeyEvent *event) {
  // Outside a QDialog a push button ignores Enter; the main actions take it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void CardButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF body = QRectF(rect().marginsRemoved(kShadow));
  // Capped at half the height, so a short body becomes a pill instead of overlapping corners.
  const qreal radius = qMin<qreal>(Theme::buttonRadius, body.height() / 2);

  QColor background;
  QColor foreground = Qt::white;
  // Disabled wins over a fixed colour, which wins over pressed, then hover or focus.
  if (!isEnabled()) {
    background = QColor(0, 0, 0, 31);
    foreground = Theme::disabled;
  } else if (m_fixedColor.isValid()) {
    background = m_fixedColor;
  } else if (isDown()) {
    // darker(125) divides the brightness by 1.25, giving 80 %; darker(110) below gives about 91 %.
    background = Theme::primary.darker(125);
  } else if (underMouse() || hasFocus()) {
    background = Theme::primary.darker(110);
  } else {
    background = Theme::primary;
  }

  if (isEnabled()) {
    // A soft shadow: a few widening translucent layers under the body.
    painter.setPen(Qt::NoPen);
    for (int spread = 3; spread >= 1; --spread) {
      painter.setBrush(QColor(0, 0, 0, 14));
      // Each layer moves down 1 px and grows 1.5, 1, then 0.5 px per side, so the overlapping
      // 14-alpha layers darken toward the body.
      const QRectF layer =
          body.translated(0, 1).adjusted(-spread / 2.0, -spread / 2.0, spread / 2.0, spread / 2.0);
      painter.drawRoundedRect(layer, radius + spread / 2.0, radius + spread / 2.0);
    }
  }
  painter.setPen(Qt::NoPen);
  if (hasFocus() && isEnabled()) {
    // The focus ring, then a white gap, then the fill: visible on any colour.
    painter.setBrush(Theme::focusRing);
    painter.drawRoundedRect(body, radius, radius);
    const qreal ring = Theme::focusRingWidth;
    painter.setBrush(Qt::white);
    // The inner radii shrink by the same inset, so the three rounded rectangles stay concentric.
    painter.drawRoundedRect(body.adjusted(ring, ring, -ring, -ring), radius - ring, radius - ring);
    const qreal inset = 2 * ring;
    painter.setBrush(background);
    painter.drawRoundedRect(body.adjusted(inset, inset, -inset, -inset), radius - inset,
                            radius - inset);
  } else {
    painter.setBrush(background);
    painter.drawRoundedRect(body, radius, radius);
  }

  // One centred line: [icon, gap] label [gap, icon]; the label gives way first.
  const int iconsWidth = contentWidth() - fontMetrics().horizontalAdvance(text());
  // Body width minus 12 px on each side and the icons: a 200 px body with one icon leaves 200 - 24
  // - 34 = 142 px; never negative.
  const int room = qMax(0, int(body.width()) - 2 * 12 - iconsWidth);
  const QString label = fontMetrics().elidedText(text(), Qt::ElideRight, room);
  const int labelWidth = fontMetrics().horizontalAdvance(label);
  // Centres the icons plus the elided label, not the full text, inside the body.
  int x = int(body.center().x()) - (iconsWidth + labelWidth) / 2;
  const int centreY = int(body.center().y());
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  if (!m_iconBefore.isNull()) {
    m_iconBefore.paint(&painter, QRect(x, centreY - kIconSize / 2, kIconSize, kIconSize),
                       Qt::AlignCenter, mode);
    x += kIconSize + kGap;
  }
  painter.setPen(foreground);
  painter.setFont(font());
  // The rectangle is exactly the label's width, so the after-icon starts kGap past its end.
  painter.drawText(QRect(x, int(body.top()), labelWidth, int(body.height())),
                   Qt::AlignVCenter | Qt::AlignLeft, label);
  x += labelWidth;
  if (!m_iconAfter.isNull())
    m_iconAfter.paint(&painter, QRect(x + kGap, centreY - kIconSize / 2, kIconSize, kIconSize),
                      Qt::AlignCenter, mode);
}

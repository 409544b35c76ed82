/*
 * Lays out one button per option in a gapless row and keeps the selection only in the caller's
 * flag list. Each button asks isSelected() for its own index at paint time. press() rewrites the
 * flags, repaints every button and then calls the action.
 */
#include "ui/templates/toggle_selection.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kRadius = 16;
constexpr int kHeight = 40;

// One option of the row; draws its selected state from the owner's flags at
// paint time, so it never shows a stale copy.
class ToggleButton final : public QAbstractButton {
 public:
  // `selected` is called on every paint instead of being stored; roundLeft and roundRight mark the
  // outer ends of the row.
  ToggleButton(const QString &label, bool roundLeft, bool roundRight,
               std::function<bool()> selected, QWidget *parent)
      : QAbstractButton(parent),
        m_roundLeft(roundLeft),
        m_roundRight(roundRight),
        m_selected(std::move(selected)) {
    setText(label);
    setToolTip(label);
    setFont(Theme::font(14, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }

  // Keeps the current width and reports the fixed row height; the owner sets the real size with
  // setFixedSize.
  QSize sizeHint() const override { return {width(), kHeight}; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = m_selected();

    // Round only the outer ends of the group: a rounded rectangle merged
    // with a plain one over the inner side(s).
    const QRectF box = rect();
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    // A plain half-rectangle laid over a side hides that side's rounded corners.
    if (!m_roundLeft) shape.addRect(box.adjusted(0, 0, -box.width() / 2, 0));
    if (!m_roundRight) shape.addRect(box.adjusted(box.width() / 2, 0, 0, 0));
    shape.setFillRule(Qt::WindingFill);

    if (selected) {
      painter.fillPath(shape.simplified(), Theme::primary);
    } else if (isDown() || hasFocus() || underMouse()) {
      QColor tint = Theme::primary;
      // Unselected buttons get a faint tint on hover or focus and a stronger one while pressed.
      tint.setAlpha(isDown() ? 40 : 18);
      painter.fillPath(shape.simplified(), tint);
    }
    painter.setPen(selected ? QColor(Qt::white) : Theme::disabled);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, width() - 8));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
  }

  void enterEvent(QEnterEvent *event) override {
    // The tint depends on hover, so entering and leaving both need a repaint.
    update();
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent *event) override {
    update();
    QAbstractButton::leaveEvent(event);
  }

 private:
  bool m_roundLeft;
  bool m_roundRight;
  std::function<bool()> m_selected;
};

}  // namespace

ToggleSelection::ToggleSelection(QList<bool> &flags, const QStringList &options, Action action,
                                 QWidget *parent)
    : QWidget(parent), m_flags(flags), m_action(std::move(action)) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const int width = buttonWidth(options.size());
  for (qsizetype i = 0; i < options.size(); ++i) {
    auto *button = new ToggleButton(
        options.at(i), i == 0, i == options.size() - 1, [this, i] { return isSelected(i); }, this);
    button->setObjectName(QStringLiteral("option_%1").arg(i));
    button->setFixedSize(width, kHeight);
    connect(button, &QAbstractButton::clicked, this, [this, i] { press(i); });
    layout->addWidget(button);
    m_buttons.append(button);
  }
  layout->addStretch(1);
}

int ToggleSelection::buttonWidth(qsizetype count) {
  if (count <= 0) return 0;
  const double n = double(count);
  // Two options give 350 / 2 − 3 = 172 pixels, three give 116.67 − 4.5 ≈ 112, and one gives 348.5,
  // rounded to 349.
  return int(std::lround(350.0 / n - 1.5 * n));
}

bool ToggleSelection::isSelected(qsizetype index) const {
  // An index outside the current list counts as not selected, so a list shortened by a reset is
  // never read past its end.
  return index >= 0 && index < m_flags.size() && m_flags.at(index);
}

void ToggleSelection::press(qsizetype index) {
  // The list may have been replaced by a reset since it was built; keep one
  // flag per option whatever its length now is.
  m_flags.resize(m_buttons.size());
  for (qsizetype i = 0; i < m_flags.size(); ++i) m_flags[i] = (i == index);
  for (QAbstractButton *button : std::as_const(m_buttons)) button->update();
  if (m_action) m_action(m_flags);
}

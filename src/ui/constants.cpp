/*
 * Builds the shared table widgets: a loading view with a hand-painted spinner over a caption, and
 * round icon buttons that set or clear a column filter. The spinner runs a 16 ms timer only
 * between its show and hide events and advances 6 degrees on each tick. Both filter buttons come
 * from one helper and differ only in glyph, object name and tooltip.
 */
#include "ui/constants.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An indeterminate circular progress indicator in the primary colour. It
// only turns while shown, so hidden loading views cost nothing.
class Spinner final : public QWidget {
 public:
  explicit Spinner(QWidget *parent) : QWidget(parent) { setFixedSize(40, 40); }

 protected:
  void showEvent(QShowEvent *) override { m_timer = startTimer(16); }
  void hideEvent(QHideEvent *) override {
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
  }
  // Six degrees every 16 ms makes one full turn in 60 ticks, about 0.96 seconds.
  void timerEvent(QTimerEvent *) override {
    m_angle = (m_angle + 6) % 360;
    update();
  }
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::primary, 4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // The 4-pixel inset keeps the 4-pixel round-capped pen inside the 40 x 40 widget. The arc
    // spans 270 degrees, so a quarter-circle gap turns with it.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt angles are in 1/16 degree, counter-clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
  }

 private:
  int m_timer = 0;
  int m_angle = 0;
};

QToolButton *filterButton(char16_t glyph, std::function<void()> action, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setIcon(materialIcon(glyph, Theme::bodyText));
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(48, 48);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 24px; }"
                     "QToolButton:hover { background: rgba(0,0,0,10); }"
                     "QToolButton:pressed { background: rgba(0,0,0,31); }"));
  // The button is the connection's context, so the connection ends with the button; an empty
  // action makes a click do nothing.
  QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
    if (action) action();
  });
  return button;
}

}  // namespace

QWidget *loadingWidget(QWidget *parent) {
  auto *widget = new QWidget(parent);
  widget->setObjectName(QStringLiteral("loadingWidget"));
  auto *layout = new QVBoxLayout(widget);
  // The stretches above and below centre the spinner and caption vertically in whatever height the
  // table gives them.
  layout->setContentsMargins(100, 32, 100, 32);
  layout->setSpacing(16);
  layout->addStretch();
  layout->addWidget(new Spinner(widget), 0, Qt::AlignHCenter);
  auto *label = new QLabel(QStringLiteral("Γίνεται λήψη δεδομένων"), widget);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  layout->addWidget(label);
  layout->addStretch();
  return widget;
}

QToolButton *SetFilter(std::function<void()> action, QWidget *parent) {
  QToolButton *button = filterButton(MaterialIcon::tune, std::move(action), parent);
  button->setObjectName(QStringLiteral("setFilterButton"));
  return button;
}

QToolButton *ClearFilter(std::function<void()> action, QWidget *parent) {
  QToolButton *button = filterButton(MaterialIcon::highlightOff, std::move(action), parent);
  button->setObjectName(QStringLiteral("clearFilterButton"));
  button->setToolTip(QStringLiteral("Αφαίρεση φίλτρου"));
  return button;
}

#include "ui/screens/landing_screen.h"

#include "ui/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int kTabHeight = 72;
constexpr int kIconSize = 24;
constexpr int kIndicator = 3;

// One tab: icon over label, the label cut with an ellipsis (at any
// character) when too long and then shown whole as a tooltip.
class LandingTab : public QAbstractButton {
 public:
  LandingTab(char16_t icon, const QString &label, QWidget *parent = nullptr)
      : QAbstractButton(parent), m_icon(icon) {
    setText(label);
    setCheckable(true);
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(40);
    setFixedHeight(kTabHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  QString shownLabel() const {
    return QFontMetrics(Theme::font(14, QFont::Medium))
        .elidedText(text(), Qt::ElideRight, width() - 16);
  }

 protected:
  bool event(QEvent *event) override {
    if (event->type() == QEvent::ToolTip) {
      auto *help = static_cast<QHelpEvent *>(event);
      if (shownLabel() != text())
        QToolTip::showText(help->globalPos(), text(), this);
      else
        QToolTip::hideText();
      return true;
    }
    return QAbstractButton::event(event);
  }

  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = isChecked() ? Theme::primary : Theme::disabled;
    if (underMouse() || hasFocus()) painter.fillRect(rect(), QColor(0, 0, 0, 10));

    QFont iconFont(Theme::iconFontFamily());
    iconFont.setPixelSize(kIconSize);
    painter.setFont(iconFont);
    painter.setPen(colour);
    painter.drawText(QRect(0, 10, width(), kIconSize + 4), Qt::AlignCenter, QString(QChar(m_icon)));

    painter.setFont(Theme::font(14, QFont::Medium));
    painter.drawText(QRect(8, 10 + kIconSize + 6, width() - 16, 22), Qt::AlignCenter, shownLabel());

    if (isChecked()) painter.fillRect(QRect(0, height() - kIndicator, width(), kIndicator), colour);
  }

 private:
  char16_t m_icon;
};

}  // namespace

LandingScreen::LandingScreen(QList<Tab> tabs, QWidget *parent)
    : QWidget(parent), m_tabs(std::move(tabs)), m_stack(new QStackedWidget) {
  auto *card = new QFrame;
  card->setObjectName(QStringLiteral("tabCard"));
  card->setStyleSheet(QStringLiteral("QFrame#tabCard { background: white; border-radius: %1px; }")
                          .arg(Theme::cardRadius));
  auto *row = new QHBoxLayout(card);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  for (int i = 0; i < m_tabs.size(); ++i) {
    auto *button = new LandingTab(m_tabs[i].icon, m_tabs[i].label);
    button->setObjectName(QStringLiteral("tab_%1").arg(i));
    connect(button, &QAbstractButton::clicked, this, [this, i] { setCurrentIndex(i); });
    row->addWidget(button);
    m_buttons.append(button);
    m_pages.append(nullptr);
  }

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(card);
  layout->addWidget(m_stack, 1);

  if (!m_tabs.isEmpty()) setCurrentIndex(0);
}

void LandingScreen::setCurrentIndex(int index) {
  if (index < 0 || index >= m_tabs.size() || index == m_current) return;
  if (!m_pages[index]) {
    m_pages[index] = m_tabs[index].makePage();
    m_stack->addWidget(m_pages[index]);
  }
  m_current = index;
  static_cast<QAbstractButton *>(m_buttons[index])->setChecked(true);
  m_stack->setCurrentWidget(m_pages[index]);
  Q_EMIT currentChanged(index);
}

QWidget *LandingScreen::currentPage() const {
  return m_current >= 0 ? m_pages[m_current] : nullptr;
}

QWidget *LandingScreen::tabButton(int index) const { return m_buttons.value(index); }

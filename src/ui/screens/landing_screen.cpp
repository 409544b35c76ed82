/*
 * Builds a row of tab buttons inside a rounded white card, above a QStackedWidget that holds the
 * pages. Each button calls setCurrentIndex with its own position. m_buttons and m_pages stay
 * index-aligned with m_tabs, and each page stays null until its tab is first selected.
 */
#include "ui/screens/landing_screen.h"

#include "ui/icons.h"
#include "ui/templates/tab_template.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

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
    auto *button = new TabTemplate(materialIcon(m_tabs[i].icon, Theme::primary), m_tabs[i].label);
    button->setObjectName(QStringLiteral("tab_%1").arg(i));
    // Every tab gets the same share of the row, whatever its label: the
    // labels' own widths are ignored and long ones cut (TabTemplate).
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Under the Ignored policy the layout could otherwise squeeze a tab below its own minimum
    // hint.
    button->setMinimumWidth(button->minimumSizeHint().width());
    connect(button, &TabTemplate::clicked, this, [this, i] { setCurrentIndex(i); });
    row->addWidget(button, 1);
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
  // Out-of-range indices and reselecting the current tab are ignored, so currentChanged fires only
  // on a real change.
  if (index < 0 || index >= m_tabs.size() || index == m_current) return;
  // Pages are made lazily and stay in the stack, so later selections only switch to them.
  if (!m_pages[index]) {
    m_pages[index] = m_tabs[index].makePage();
    m_stack->addWidget(m_pages[index]);
  }
  m_current = index;
  for (int i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setSelected(i == index);
  m_stack->setCurrentWidget(m_pages[index]);
  Q_EMIT currentChanged(index);
}

QWidget *LandingScreen::currentPage() const {
  // m_current stays -1 when there are no tabs, and then the result is nullptr.
  return m_current >= 0 ? m_pages[m_current] : nullptr;
}

// QList::value returns nullptr for an index outside the list.
TabTemplate *LandingScreen::tabButton(int index) const { return m_buttons.value(index); }

#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QStackedWidget;
class TabTemplate;

// A module's landing screen: a card at the top with a row of tabs (icon over
// label, long labels cut with an ellipsis; every tab equally wide) and, below it, the page of the selected tab. The first
// tab is selected when the screen opens. A tab's page is made the first time the tab is selected
// and kept while the landing screen lives.
class LandingScreen : public QWidget {
  Q_OBJECT

 public:
  struct Tab {
    char16_t icon;
    QString label;
    std::function<QWidget *()> makePage;
  };

  explicit LandingScreen(QList<Tab> tabs, QWidget *parent = nullptr);

  int currentIndex() const { return m_current; }
  void setCurrentIndex(int index);
  QWidget *currentPage() const;
  TabTemplate *tabButton(int index) const;  // the clickable tab
  int count() const { return static_cast<int>(m_tabs.size()); }

 Q_SIGNALS:
  void currentChanged(int index);

 private:
  QList<Tab> m_tabs;
  QList<TabTemplate *> m_buttons;
  QList<QWidget *> m_pages;
  QStackedWidget *m_stack;
  int m_current = -1;
};

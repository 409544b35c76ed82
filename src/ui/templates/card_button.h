#pragma once

#include <QIcon>
#include <QPushButton>
#include <functional>

// The raised button of the main actions: primary colour, radius 32, one
// centred line of [icon before] label [icon after]. Pressing it runs the action.
class CardButton : public QPushButton {
  Q_OBJECT

 public:
  CardButton(const QString &label, std::function<void()> action, const QIcon &iconBefore = {},
             const QIcon &iconAfter = {}, QWidget *parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QIcon m_iconBefore;
  QIcon m_iconAfter;
};

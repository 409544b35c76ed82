#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <functional>

// The raised button of the main actions: primary colour, radius 32, one
// centred line of [icon before] label [icon after]. Pressing it (a click, or
// Space or Enter while it has the focus) runs the action.
class CardButton : public QPushButton {
  Q_OBJECT

 public:
  CardButton(const QString &label, std::function<void()> action, const QIcon &iconBefore = {},
             const QIcon &iconAfter = {}, QWidget *parent = nullptr);

  // Paints the button in `color` in every state (no hover, focus or press
  // shading), as the answer buttons of a question are.
  void setFixedColor(const QColor &color);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  int contentWidth() const;

  std::function<void()> m_action;
  QIcon m_iconBefore;
  QIcon m_iconAfter;
  QColor m_fixedColor;  // invalid: the primary colour, shaded by state
};

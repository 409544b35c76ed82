#pragma once

#include <QAbstractButton>
#include <functional>

// One entry of the home screen's navigation panel: a rounded card, 56 px
// high, holding an icon and a one-line label (cut with an ellipsis at any
// character when too long, then shown whole as a tooltip).
class MainNavDrawerTile : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int tileHeight = 56;
  static constexpr int tileMargin = 5;

  MainNavDrawerTile(const QString &label, char16_t icon, std::function<void()> action,
                    bool selected, QWidget *parent = nullptr);

  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);
  // The label as drawn: elided when the tile is too narrow.
  QString shownLabel() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  QRect labelRect() const;

  char16_t m_icon;
  bool m_selected;
};

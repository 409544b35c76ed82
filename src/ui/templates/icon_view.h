#pragma once

#include <QIcon>
#include <QWidget>

// A fixed-size icon. It is drawn when the widget is painted, not when it is
// made, so screens built before the window shows draw no pixels early; it
// follows the widget's enabled state.
class IconView : public QWidget {
  Q_OBJECT

 public:
  IconView(const QIcon &icon, int size, QWidget *parent = nullptr);

  QIcon icon() const { return m_icon; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QIcon m_icon;
  int m_size;
};

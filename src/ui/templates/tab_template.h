#pragma once

#include <QIcon>
#include <QWidget>

// One tab of a landing screen's tab row: the icon above a one-line label.
// A label too long for the tab is cut at any character and ends with "…";
// the whole label is the tab's tooltip. The selected tab draws its label,
// icon and the indicator line under them in the primary colour, the others
// in the disabled colour. Pressing the tab emits clicked(); the owner of
// the row decides which tab is selected.
class TabTemplate : public QWidget {
  Q_OBJECT

 public:
  // `icon` is drawn as given when selected and in the disabled mode otherwise,
  // so a materialIcon() greys out by itself.
  TabTemplate(const QIcon &icon, const QString &label, QWidget *parent = nullptr);

  QString label() const { return m_label; }
  // The label as it is drawn at the current width.
  QString shownLabel() const;

  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  QRect labelRect() const;

  QIcon m_icon;
  QString m_label;
  bool m_selected = false;
};

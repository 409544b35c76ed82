#pragma once

#include "ui/screens/report_tracking_screen/tracking_table.h"

#include <QLineEdit>

// A stored protocol number: centred in an outlined rounded box, read-only
// (the number can be selected and copied, never changed).
class ProtocolNumberDataCell : public QLineEdit {
  Q_OBJECT

 public:
  explicit ProtocolNumberDataCell(const QString &protocolNumber, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
};

// The protocol-number column of a table: the cell painted as the widget
// above, and on a click a read-only editor for selecting and copying. With
// `historyButton`, a small round clock button "Ιστορικό" follows the box
// (gap 8) and asks for the row's history.
class ProtocolNumberDelegate : public TrackingDelegate {
  Q_OBJECT

 public:
  static constexpr int buttonSize = 36;

  explicit ProtocolNumberDelegate(bool historyButton, QObject *parent = nullptr);

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override;
  void setEditorData(QWidget *editor, const QModelIndex &index) const override;
  void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
  void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const override;
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override;
  bool click(const QModelIndex &index, const QRect &cell, const QPoint &pos) override;

  QRect boxRect(const QRect &cell) const;
  QRect buttonRect(const QRect &cell) const;

 Q_SIGNALS:
  void historyRequested(const QString &protocolNumber);

 private:
  bool m_historyButton;
};

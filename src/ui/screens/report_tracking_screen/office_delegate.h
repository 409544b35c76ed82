#pragma once

#include "ui/screens/report_tracking_screen/tracking_table.h"

#include <QStringList>

// The "Αποστολή προς" column: the row's office in the primary colour with a
// chevron-in-circle symbol; a click opens the list of offices (items 48
// high) and the office chosen is written to the model. Closing the list
// without a choice writes nothing.
class OfficeDelegate : public TrackingDelegate {
  Q_OBJECT

 public:
  explicit OfficeDelegate(QStringList offices, QObject *parent = nullptr);

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override;
  void setEditorData(QWidget *editor, const QModelIndex &index) const override;
  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override;
  void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const override;

 private:
  QStringList m_offices;
};

// The date column of the box tables: the row's date, or "Επιλέξτε ημ/νία"
// when it has none, in a rounded clickable area; a click asks for a date.
class DateCellDelegate : public TrackingDelegate {
  Q_OBJECT

 public:
  static const QString noDateText;  // "Επιλέξτε ημ/νία"
  using TrackingDelegate::TrackingDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  bool click(const QModelIndex &index, const QRect &cell, const QPoint &pos) override;
  static QRect areaRect(const QRect &cell, const QFontMetrics &metrics, const QString &text);

 Q_SIGNALS:
  void dateRequested(const QModelIndex &index);
};

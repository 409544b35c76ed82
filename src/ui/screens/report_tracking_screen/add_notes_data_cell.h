#pragma once

#include "ui/screens/report_tracking_screen/tracking_table.h"

#include <QLineEdit>

#include <functional>

class TextController;

// An editable notes field bound to a text the caller owns: rounded outline,
// the primary colour while focused. Enter runs `onSubmit` and gives the
// focus away; with `submitOnChange`, every change runs `onSubmit` too.
class AddNotesDataCell : public QLineEdit {
  Q_OBJECT

 public:
  AddNotesDataCell(TextController *text, std::function<void()> onSubmit, bool submitOnChange,
                   QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;
};

// The editable notes column of the box and import tables. The cell is drawn
// as the field above; a click opens the field on the row's notes text, and
// (the tables' notes follow every keystroke) each change is written to the
// model at once, as is Enter, which also closes the field.
class AddNotesDelegate : public TrackingDelegate {
  Q_OBJECT

 public:
  using TrackingDelegate::TrackingDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override;
  void setEditorData(QWidget *editor, const QModelIndex &index) const override;
  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override;
  void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const override;

  static QRect boxRect(const QRect &cell);
};

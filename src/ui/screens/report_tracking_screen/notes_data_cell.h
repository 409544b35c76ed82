#pragma once

#include "ui/screens/report_tracking_screen/tracking_table.h"

#include <QWidget>

// Stored notes on one line, in a box 125 wide with a margin of 8, cut at
// any character with an ellipsis. Hovering tells that a click shows more; a
// click opens the full text.
class NotesDataCell : public QWidget {
  Q_OBJECT

 public:
  static constexpr int boxWidth = 125;
  static constexpr int margin = 8;
  static const QString toolTipText;  // "Πατήστε για να δείτε περισσότερα"

  explicit NotesDataCell(const QString &notes, QWidget *parent = nullptr);
  QString notes() const { return m_notes; }
  // The line as drawn in `width` with `metrics`.
  static QString preview(const QString &notes, const QFontMetrics &metrics, int width);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  QString m_notes;
};

// The read-only notes column: the preview as above, nothing at all for
// empty notes; a click on a non-empty cell opens the full-text dialog over
// the table's window.
class NotesDelegate : public TrackingDelegate {
  Q_OBJECT

 public:
  explicit NotesDelegate(QWidget *dialogContext, QObject *parent = nullptr);

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  bool click(const QModelIndex &index, const QRect &cell, const QPoint &pos) override;

 private:
  QWidget *m_dialogContext;
};

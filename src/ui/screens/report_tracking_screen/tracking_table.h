#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <functional>

// What the report-tracking table models give beyond the display text.
namespace TrackingRole {
enum : int {
  ProtocolNumber = Qt::UserRole + 1,  // the row's number, in text form
  Notes,                              // the row's stored notes
  IsEntryRow,                         // the daily page's row for a new number
  HasValue,                           // the cell's value is present (a date, an office)
};
}

// The base of the cell delegates: besides painting, a delegate may answer a
// click on its cell (a button drawn in it, a dialog it opens).
class TrackingDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // `cell` is the cell's rectangle and `pos` the click, both in viewport
  // coordinates. True when the click was handled.
  virtual bool click(const QModelIndex &index, const QRect &cell, const QPoint &pos);
};

// The selection column: a check box in the middle of the cell, drawn like
// the heading's; a click anywhere in the cell toggles it.
class SelectionDelegate : public TrackingDelegate {
  Q_OBJECT

 public:
  using TrackingDelegate::TrackingDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &,
                   const QModelIndex &) override {
    return false;
  }
  bool click(const QModelIndex &index, const QRect &cell, const QPoint &pos) override;
};

// The heading of a tracking table: bold titles, optionally a check box that
// selects every row and a filter button beside a title.
class TrackingHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit TrackingHeader(QWidget *parent = nullptr);

  // The section that shows the select-all check box, and where its state comes from.
  void setCheckBoxSection(int section, std::function<Qt::CheckState()> state);
  // The section whose title is followed by the filter button.
  void setFilterSection(int section);

  QRect checkBoxRect(int section) const;  // in header coordinates
  QRect filterRect(int section) const;

 Q_SIGNALS:
  void selectAllClicked(bool select);
  void filterClicked();

 protected:
  void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  QSize sectionSizeFromContents(int logicalIndex) const override;

 private:
  int m_checkSection = -1;
  std::function<Qt::CheckState()> m_checkState;
  int m_filterSection = -1;
};

// A table of the report-tracking pages: rows 75 high, bold headings, no
// grid of its own, sideways scrolling when wider than its place, and a
// click on a cell handed to that column's TrackingDelegate, then (when the
// delegate did not take it) to an editor for editable cells, else to
// rowClicked (the box tables toggle the row's selection with it).
class TrackingTableView : public QTableView {
  Q_OBJECT

 public:
  explicit TrackingTableView(QWidget *parent = nullptr);

  TrackingHeader *header() const { return m_header; }
  // Fixed column widths, in order; the last column takes what is left.
  void setColumnWidths(const QList<int> &widths);
  void setModel(QAbstractItemModel *model) override;

  // As tall as its rows, so what follows the table (the end marker) stands
  // right under the last row; a layout with less room makes it scroll.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void rowClicked(const QModelIndex &index);

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  // Space on the current cell acts as a click outside its controls (a box
  // table toggles the row's selection); F2 opens an editable cell.
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void dispatchClick(const QModelIndex &index);

  TrackingHeader *m_header;
  QPoint m_releasePos;
};

// Painting shared by the cells and their widget forms.
namespace TrackingPaint {
// The rounded outline box (radius 16) of the protocol-number and notes fields.
void outlinedBox(QPainter *painter, const QRectF &box, const QColor &border);
// A small round button of the cells: a white disc with a faint shadow (the
// raised look) and a symbol in the middle.
void raisedRoundButton(QPainter *painter, const QRect &rect, char16_t glyph);
}  // namespace TrackingPaint

// The round buttons of the pages: `size` across, the symbol in white on
// `background` (or in `iconColor` when given), with a tooltip.
QToolButton *roundButton(char16_t glyph, const QString &toolTip, const QColor &background,
                         int size = 56, QWidget *parent = nullptr,
                         const QColor &iconColor = Qt::white);

#pragma once

#include <QString>

class BoxRows;
class BoxTrackingModel;
class DateCellDelegate;
class ProtocolNumberDelegate;
class TrackingTableView;
class QWidget;

// The table of the box page and of the box import page: a model over
// `rows`, the delegates of its cells, the heading's select-all box, a click
// on a row outside its controls toggling the row's selection, and a click on
// a date opening the date chooser over `page` (the date chosen goes to the
// row and every selected row; none changes nothing).
struct BoxTable {
  TrackingTableView *view;
  BoxTrackingModel *model;
  ProtocolNumberDelegate *numbers;
};
BoxTable makeBoxTable(BoxRows &rows, const QString &userName, const QString &office,
                      bool historyButtons, QWidget *page);

/*
 * Builds the box table: the view, a BoxTrackingModel over the caller's rows, one delegate per
 * editable or drawn column, the column widths and the interaction wiring. The model and delegates
 * are parented to the view, so they go with it; the caller must keep `rows` alive as long. The
 * number delegate is returned so the caller can connect its history requests.
 */
#include "ui/screens/report_tracking_screen/box_table.h"

#include "core/report_tracking/all_offices.h"
#include "ui/dialogs/date_picker.h"
#include "ui/screens/report_tracking_screen/add_notes_data_cell.h"
#include "ui/screens/report_tracking_screen/box_tracking_model.h"
#include "ui/screens/report_tracking_screen/office_delegate.h"
#include "ui/screens/report_tracking_screen/protocol_number_data_cell.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"

#include <QPersistentModelIndex>
#include <QPointer>

BoxTable makeBoxTable(BoxRows &rows, const QString &userName, const QString &office,
                      bool historyButtons, QWidget *page) {
  auto *view = new TrackingTableView(page);
  view->setObjectName(QStringLiteral("boxTable"));
  // The model keeps a reference to `rows`, not a copy.
  auto *model = new BoxTrackingModel(rows, userName, office, view);
  view->setModel(model);
  auto *numbers = new ProtocolNumberDelegate(historyButtons, view);
  auto *dates = new DateCellDelegate(view);
  view->setItemDelegateForColumn(BoxTrackingModel::Select, new SelectionDelegate(view));
  view->setItemDelegateForColumn(BoxTrackingModel::Number, numbers);
  view->setItemDelegateForColumn(BoxTrackingModel::To, new OfficeDelegate(buildAllOffices(), view));
  view->setItemDelegateForColumn(BoxTrackingModel::Date, dates);
  view->setItemDelegateForColumn(BoxTrackingModel::Notes, new AddNotesDelegate(view));
  // The number column is 40 px wider when it carries history buttons.
  view->setColumnWidths({56, historyButtons ? 270 : 230, 150, 160, 200, 180});

  TrackingHeader *header = view->header();
  // The header asks the model for the check state each time it paints the section.
  header->setCheckBoxSection(BoxTrackingModel::Select, [model] { return model->selectAllState(); });
  QObject::connect(header, &TrackingHeader::selectAllClicked, model, &BoxTrackingModel::selectAll);
  // The header is not a model view of the selection, so its viewport is repainted to refresh the
  // check box.
  QObject::connect(model, &BoxTrackingModel::selectionChanged, header,
                   [header] { header->viewport()->update(); });
  // The toggle goes through setData on the Select column so that BoxRows' selection handling
  // applies, as it does for a direct click on the box.
  QObject::connect(view, &TrackingTableView::rowClicked, model, [model](const QModelIndex &index) {
    const QModelIndex box = model->index(index.row(), BoxTrackingModel::Select);
    const bool selected = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(box, selected ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  });
  QObject::connect(dates, &DateCellDelegate::dateRequested, page,
                   [page, model](const QModelIndex &index) {
                     // The picker answers later. The persistent index follows the row through
                     // model changes, and the QPointer drops the answer if the model is gone. A
                     // cancelled picker (nullopt) changes nothing.
                     const QPersistentModelIndex cell(index);
                     QPointer<BoxTrackingModel> guard(model);
                     datePicker(page, [guard, cell](const std::optional<QString> &date) {
                       if (!date || !guard || !cell.isValid()) return;
                       guard->setData(cell, *date, Qt::EditRole);
                     });
                   });
  return {view, model, numbers};
}

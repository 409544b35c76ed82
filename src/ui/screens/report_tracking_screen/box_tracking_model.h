#pragma once

#include "core/report_tracking/box_rows.h"

#include <QAbstractTableModel>

// A box table over the page's BoxRows: the selection column first, then the
// protocol number, the signed-in user's name and office (on every row,
// whatever the rows hold), the destination, the date and the notes. Edits
// made through setData are the bulk edits of BoxRows; every row they touch
// is redrawn, and edited() tells the page.
class BoxTrackingModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Select, Number, User, From, To, Date, Notes, ColumnCount };

  BoxTrackingModel(BoxRows &rows, QString userName, QString office, QObject *parent = nullptr);

  BoxRows &rows() { return m_rows; }
  // After the rows were replaced or emptied from outside.
  void reload();
  // The heading's check box.
  Qt::CheckState selectAllState() const;
  void selectAll(bool select);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

 Q_SIGNALS:
  void edited();
  void selectionChanged();

 private:
  void rowsChanged(const QList<qsizetype> &rows);

  BoxRows &m_rows;
  QString m_userName;
  QString m_office;
};

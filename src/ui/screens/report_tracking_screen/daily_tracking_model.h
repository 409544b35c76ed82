#pragma once

#include "core/report_tracking/tracking_row.h"

#include <QAbstractTableModel>
#include <QJsonArray>

// The daily page's table: the entry row first (the signed-in user's name
// and office; its other cells are the page's own editors), then the rows of
// the last load in the order of the reply. The reply's list is kept as it
// came, shared, not copied: a row is read when it is drawn.
class DailyTrackingModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Number, User, Office, Date, Notes, ColumnCount };

  DailyTrackingModel(QString userName, QString office, QObject *parent = nullptr);

  // Replaces the loaded rows (entries that are not objects show as empty rows).
  void setRows(const QJsonArray &rows);
  qsizetype loadedCount() const { return m_rows.size(); }
  TrackingRow loadedRow(qsizetype index) const { return m_rows.at(index).toObject(); }

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

 private:
  QString m_userName;
  QString m_office;
  QJsonArray m_rows;
};

#pragma once

#include "core/report_tracking/import_rows.h"

#include <QAbstractTableModel>

// The daily import page's table: number, the signed-in user's name and
// office, today's date as it is now (the rows keep the date of loading),
// and the editable notes, which every row of the same number takes.
class DailyImportModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Number, User, Office, Date, Notes, ColumnCount };

  DailyImportModel(DailyImportRows &rows, QString userName, QString office,
                   QObject *parent = nullptr);

  void reload();
  // The date shown in the date column; empty until the first tick.
  void setCurrentDate(const QString &date);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

 private:
  DailyImportRows &m_rows;
  QString m_userName;
  QString m_office;
  QString m_currentDate;
};

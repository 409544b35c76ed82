#pragma once

#include <QLabel>

// The end marker under the last row of a list or table:
// "Δεν υπάρχουν άλλα δεδομένα" in the secondary-text style.
class NoMoreData : public QLabel {
  Q_OBJECT

 public:
  explicit NoMoreData(QWidget *parent = nullptr);
};

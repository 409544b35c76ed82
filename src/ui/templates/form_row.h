#pragma once

#include <QWidget>

class CmTextField;

// Two form fields side by side in slots 350 px wide, 25 apart, with a
// margin of 25 all round. Rows are left-aligned, so the fields of
// consecutive rows line up in two columns. Without a second field the
// second slot stays empty.
class FormRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int slotWidth = 350;
  static constexpr int gap = 25;
  static constexpr int margin = 25;

  explicit FormRow(CmTextField *first, CmTextField *second = nullptr, QWidget *parent = nullptr);

  CmTextField *first() const { return m_first; }
  CmTextField *second() const { return m_second; }

 private:
  CmTextField *m_first;
  CmTextField *m_second;
};

#include "ui/templates/form_row.h"

#include "ui/templates/cm_text_field.h"

#include <QHBoxLayout>

FormRow::FormRow(CmTextField *first, CmTextField *second, QWidget *parent)
    : QWidget(parent), m_first(first), m_second(second) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(gap);
  // Each field sits in a slot of its own so an empty second slot keeps its width.
  for (CmTextField *field : {first, second}) {
    auto *slot = new QWidget(this);
    slot->setFixedWidth(slotWidth);
    auto *slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    if (field) slotLayout->addWidget(field);
    layout->addWidget(slot, 0, Qt::AlignTop);
  }
  layout->addStretch(1);
}

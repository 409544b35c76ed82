#pragma once

#include "ui/dialogs/modal_overlay.h"

// Shows a long text in full, read-only but selectable, 500 px wide.
class ShowFullTextDialog {
 public:
  ModalOverlay *showShowFullTextDialog(QWidget *context, const QString &text);
};

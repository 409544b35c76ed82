#pragma once

#include "ui/dialogs/modal_overlay.h"

// The warning dialog: a title block with its icon, the message in a
// scrolling body, and one "ΟΚ" button that closes it.
class WarningDialog : public ModalOverlay {
  Q_OBJECT

 public:
  WarningDialog(QWidget *context, const QString &message, const QString &title);
};

// Opens the dialog above everything in the window of `context` and returns
// at once; connect to closed() to act once the user has read it.
WarningDialog *showWarningDialog(QWidget *context, const QString &message, const QString &title);

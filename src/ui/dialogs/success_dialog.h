#pragma once

#include "ui/dialogs/modal_overlay.h"

// The success dialog: a title block with its icon, the message in a
// scrolling body, and one "ΟΚ" button that closes it.
class SuccessDialog : public ModalOverlay {
  Q_OBJECT

 public:
  SuccessDialog(QWidget *context, const QString &message, const QString &title);
};

// Opens the dialog above everything in the window of `context` and returns
// at once; connect to closed() to act once the user has read it.
SuccessDialog *showSuccessDialog(QWidget *context, const QString &message, const QString &title);

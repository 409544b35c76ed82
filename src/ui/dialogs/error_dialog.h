#pragma once

#include "ui/dialogs/modal_overlay.h"

// The error dialog: a title block with its icon, the message in a
// scrolling body, and one "ΟΚ" button that closes it.
class ErrorDialog : public ModalOverlay {
  Q_OBJECT

 public:
  ErrorDialog(QWidget *context, const QString &message, const QString &title);
};

// Opens the dialog above everything in the window of `context` and returns
// at once; connect to closed() to act once the user has read it.
ErrorDialog *showErrorDialog(QWidget *context, const QString &message, const QString &title);

/*
 * Builds the success form of the shared message card: the smiling-face glyph in the theme's
 * success colour above the title and message, closed by a press outside, Escape or its button.
 */
#include "ui/dialogs/success_dialog.h"

#include "ui/icons.h"
#include "ui/theme.h"

SuccessDialog::SuccessDialog(QWidget *context, const QString &message, const QString &title)
    : ModalOverlay(context, {.closeOnOutsideTap = true, .closeOnEscape = true}) {
  setObjectName(QStringLiteral("successDialog"));
  // The card is filled in the constructor, so the dialog is complete before showSuccessDialog
  // opens it.
  DialogParts::buildMessageCard(this, MaterialIcon::sentimentSatisfied, Theme::success, title,
                                message);
}

SuccessDialog *showSuccessDialog(QWidget *context, const QString &message, const QString &title) {
  auto *dialog = new SuccessDialog(context, message, title);
  dialog->open();
  return dialog;
}

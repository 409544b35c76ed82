#include "ui/dialogs/error_dialog.h"

#include "ui/icons.h"
#include "ui/theme.h"

ErrorDialog::ErrorDialog(QWidget *context, const QString &message, const QString &title)
    // Only "ΟΚ" closes it, so a failure is not dismissed by a stray click.
    : ModalOverlay(context, {.closeOnOutsideTap = false, .closeOnEscape = true}) {
  setObjectName(QStringLiteral("errorDialog"));
  DialogParts::buildMessageCard(this, MaterialIcon::errorOutline, Theme::error, title, message);
}

ErrorDialog *showErrorDialog(QWidget *context, const QString &message, const QString &title) {
  auto *dialog = new ErrorDialog(context, message, title);
  dialog->open();
  return dialog;
}

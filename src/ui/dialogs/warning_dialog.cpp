/*
 * Builds the warning form of the shared message card: the warning glyph in the theme's warning
 * colour above the title and message, closed by a press outside, Escape or its button.
 */
#include "ui/dialogs/warning_dialog.h"

#include "ui/icons.h"
#include "ui/theme.h"

WarningDialog::WarningDialog(QWidget *context, const QString &message, const QString &title)
    : ModalOverlay(context, {.closeOnOutsideTap = true, .closeOnEscape = true}) {
  setObjectName(QStringLiteral("warningDialog"));
  // Filled in the constructor, so showWarningDialog only has to open it.
  DialogParts::buildMessageCard(this, MaterialIcon::warning, Theme::warning, title, message);
}

WarningDialog *showWarningDialog(QWidget *context, const QString &message, const QString &title) {
  auto *dialog = new WarningDialog(context, message, title);
  dialog->open();
  return dialog;
}

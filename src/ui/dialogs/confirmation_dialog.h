#pragma once

#include "ui/dialogs/modal_overlay.h"

#include <functional>

// A yes/no question. Pressing a button first closes the dialog, then runs its
// action ("Όχι" the first, "Ναι" the second); a press outside closes it
// without running either. Returns as soon as the dialog is on the screen.
ModalOverlay *showConfirmationDialog(QWidget *context, const QString &title,
                                     const QString &message, std::function<void()> onNo,
                                     std::function<void()> onYes);

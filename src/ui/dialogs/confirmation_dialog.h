#pragma once

#include "ui/dialogs/modal_overlay.h"

#include <functional>

class CardButton;

// A yes/no question. Pressing a button first closes the dialog, then runs its
// action ("Όχι" the first, "Ναι" the second); a press outside closes it
// without running either. Returns as soon as the dialog is on the screen.
// An empty title shows no title at all.
ModalOverlay *showConfirmationDialog(QWidget *context, const QString &title, const QString &message,
                                     std::function<void()> onNo, std::function<void()> onYes);

// The answer buttons of a question, for dialogs that ask with a body of their
// own (a preview): "Όχι" (red, object name "noButton") then "Ναι" (green,
// "yesButton"), the same colours in every state. Pressing one closes
// `dialog` first, then runs its action once. Put the returned row in the card.
QWidget *confirmationButtons(ModalOverlay *dialog, std::function<void()> onNo,
                             std::function<void()> onYes);

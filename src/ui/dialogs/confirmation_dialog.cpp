/*
 * Builds yes/no dialogs on a ModalOverlay card: an optional title, an optional scrolling message
 * and a centred row of two answer buttons. The two buttons share one flag, so the first press wins
 * and any later press on either button does nothing. The pressed button dismisses the overlay
 * before it runs its action.
 */
#include "ui/dialogs/confirmation_dialog.h"

#include "ui/templates/card_button.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <memory>

namespace {

CardButton *answerButton(const QString &label, const QColor &color, ModalOverlay *dialog,
                         std::function<void()> action, std::shared_ptr<bool> answered,
                         QWidget *parent) {
  auto *button = new CardButton(
      label,
      [dialog, action = std::move(action), answered] {
        // One answer per question, even if a second press slips in before the
        // overlay is gone.
        if (*answered) return;
        *answered = true;
        // The dialog is deleted later, not now, so the action stays valid
        // after the dialog is closed; it runs on a copy all the same.
        const auto run = action;
        dialog->dismiss();
        if (run) run();
      },
      {}, {}, parent);
  button->setFixedColor(color);
  return button;
}

}  // namespace

QWidget *confirmationButtons(ModalOverlay *dialog, std::function<void()> onNo,
                             std::function<void()> onYes) {
  auto *row = new QWidget(dialog->card());
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // A shared pointer lets both buttons see the same flag, and it lives as long as the longer-lived
  // of the two button closures.
  auto answered = std::make_shared<bool>(false);
  auto *no =
      answerButton(QStringLiteral("Όχι"), Theme::error, dialog, std::move(onNo), answered, row);
  no->setObjectName(QStringLiteral("noButton"));
  auto *yes = answerButton(QStringLiteral("Ναι"), Theme::confirmYes, dialog, std::move(onYes),
                           answered, row);
  yes->setObjectName(QStringLiteral("yesButton"));
  // The stretches on both sides centre the pair, with "no" to the left of "yes".
  layout->addStretch();
  layout->addWidget(no);
  layout->addWidget(yes);
  layout->addStretch();
  return row;
}

ModalOverlay *showConfirmationDialog(QWidget *context, const QString &title, const QString &message,
                                     std::function<void()> onNo, std::function<void()> onYes) {
  // An outside tap or Escape closes the overlay without going through either button, so the flag
  // stays unset and neither action runs.
  auto *dialog = new ModalOverlay(context, {.closeOnOutsideTap = true, .closeOnEscape = true});
  dialog->setObjectName(QStringLiteral("confirmationDialog"));
  QFrame *card = dialog->card();
  card->setMinimumWidth(300);
  auto *layout = new QVBoxLayout(card);
  layout->setContentsMargins(DialogParts::padding, DialogParts::padding, DialogParts::padding,
                             DialogParts::padding);
  layout->setSpacing(16);
  if (!title.isEmpty()) layout->addWidget(DialogParts::title(title, card));
  // Stretch factor 1 gives any spare height to the message, which keeps the button row at its
  // natural size at the bottom.
  if (!message.isEmpty())
    layout->addWidget(DialogParts::scrollingBody(DialogParts::message(message), card), 1);
  layout->addWidget(confirmationButtons(dialog, std::move(onNo), std::move(onYes)));
  dialog->open();
  return dialog;
}

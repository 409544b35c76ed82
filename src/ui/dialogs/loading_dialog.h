#pragma once

#include "ui/dialogs/modal_overlay.h"

// A wait message while an asynchronous operation runs. The user cannot close
// it: neither a press outside it nor Escape does; the caller closes it
// (ModalOverlay::closeTopmost) when the operation ends.
class LoadingDialog : public ModalOverlay {
  Q_OBJECT

 public:
  // `spinning` false shows an hourglass instead of the progress indicator.
  LoadingDialog(QWidget *context, const QString &text, bool spinning = true);

  // Shows how far a transfer has come under the text: a bar with the
  // percentage when `total` is known (> 0), otherwise the amount received.
  void setProgress(qint64 received, qint64 total);

 private:
  class QProgressBar *m_progressBar = nullptr;
  class QLabel *m_progressText = nullptr;
};

LoadingDialog *showLoadingDialog(QWidget *context, const QString &text, bool spinning = true);

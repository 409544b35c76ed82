/*
 * Builds the wait dialog: a card that neither a press on the scrim nor Escape closes, with an
 * indicator (a turning arc or a still hourglass) above a centred plain-text message. setProgress
 * adds a percentage bar and a size label under the message on its first call, then only updates
 * them on later calls. showLoadingDialog constructs and opens it in one step; the caller must
 * later dismiss it, after which the overlay deletes itself.
 */
#include "ui/dialogs/loading_dialog.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// Shared by the spinner and the hourglass, so the card keeps the same size whichever indicator is
// chosen.
constexpr int kIndicatorSize = 36;

// A circular progress indicator: an arc of the primary colour turning round.
// It animates only while shown, so a hidden dialog costs nothing.
class Spinner final : public QWidget {
 public:
  // The animation runs the angle from 0 to 360 over 1100 ms and loops without end (-1); each new
  // value schedules a repaint, which reads the angle back in paintEvent.
  explicit Spinner(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("loadingSpinner"));
    setFixedSize(kIndicatorSize, kIndicatorSize);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(1100);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

 protected:
  // Each show restarts the turn from 0.
  void showEvent(QShowEvent *) override { m_animation->start(); }
  void hideEvent(QHideEvent *) override { m_animation->stop(); }

  void paintEvent(QPaintEvent *) override {
    constexpr qreal stroke = 4;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring is inset by the stroke on every side, e.g. a 36 px box gives a 28 px ring from 4 to
    // 32, so the 4 px pen centred on the path stays inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = Theme::primary;
    // The full circle is drawn faintly as a track under the moving arc.
    track.setAlphaF(0.15f);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Theme::primary, stroke, Qt::SolidLine, Qt::RoundCap));
    // The arc spans 100 degrees starting at minus the angle, e.g. at 90 the start is -1440
    // sixteenths.
    const qreal angle = m_animation->currentValue().toReal();
    // Qt measures arcs in 1/16 degree, counter-clockwise; turn clockwise.
    painter.drawArc(ring, int(-angle * 16), 100 * 16);
  }

 private:
  QVariantAnimation *m_animation;
};

}  // namespace

LoadingDialog::LoadingDialog(QWidget *context, const QString &text, bool spinning)
    // The caller closes it when its operation ends; the user cannot.
    : ModalOverlay(context, {.closeOnOutsideTap = false, .closeOnEscape = false}) {
  setObjectName(QStringLiteral("loadingDialog"));
  QFrame *card = this->card();
  card->setMinimumWidth(220);
  auto *layout = new QVBoxLayout(card);
  layout->setContentsMargins(DialogParts::padding, DialogParts::padding, DialogParts::padding,
                             DialogParts::padding);
  layout->setSpacing(10);

  QWidget *indicator = nullptr;
  if (spinning) {
    indicator = new Spinner(card);
  } else {
    auto *hourglass = new QLabel(card);
    hourglass->setObjectName(QStringLiteral("loadingHourglass"));
    hourglass->setFixedSize(kIndicatorSize, kIndicatorSize);
    // Rendered at the device pixel ratio so the icon stays sharp on high-DPI screens.
    hourglass->setPixmap(materialIcon(MaterialIcon::hourglassEmpty, Theme::disabled)
                             .pixmap(QSize(kIndicatorSize, kIndicatorSize), devicePixelRatioF()));
    indicator = hourglass;
  }
  layout->addWidget(indicator, 0, Qt::AlignHCenter);

  auto *label = new QLabel(text, card);
  label->setObjectName(QStringLiteral("dialogMessage"));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // Short messages stay on one line; longer ones wrap at the body width.
  DialogParts::preferOneLine(label, DialogParts::bodyWidth);
  layout->addWidget(label);
}

void LoadingDialog::setProgress(qint64 received, qint64 total) {
  // Relies on the constructor having given the card a QVBoxLayout; the new widgets go below the
  // message.
  auto *layout = static_cast<QVBoxLayout *>(card()->layout());
  // Created only on the first call, so a dialog that never reports progress shows no bar.
  if (!m_progressBar) {
    m_progressBar = new QProgressBar(card());
    m_progressBar->setObjectName(QStringLiteral("loadingProgress"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(true);
    m_progressBar->setFormat(QStringLiteral("%p%"));
    m_progressBar->setFixedHeight(18);
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; border-radius: 9px; background: %1;"
                       " text-align: center; color: black; }"
                       "QProgressBar::chunk { border-radius: 9px; background: %2; }")
            .arg(QColor(Theme::primary.red(), Theme::primary.green(), Theme::primary.blue(), 40)
                     .name(QColor::HexArgb),
                 Theme::primary.name()));
    layout->addWidget(m_progressBar);
    m_progressText = new QLabel(card());
    m_progressText->setObjectName(QStringLiteral("loadingProgressText"));
    m_progressText->setAlignment(Qt::AlignCenter);
    m_progressText->setFont(Theme::font(13));
    layout->addWidget(m_progressText);
  }
  // A default QLocale, so sizes follow the application's locale notation.
  const QLocale locale;
  const QString receivedText = locale.formattedDataSize(received, 1, QLocale::DataSizeSIFormat);
  if (total > 0) {
    // Computed in 64 bits and clamped, e.g. 3 MB of 12 MB gives 25; received beyond total gives
    // 100.
    m_progressBar->setValue(int(qBound(qint64(0), received * 100 / total, qint64(100))));
    m_progressBar->show();
    m_progressText->setText(
        receivedText + QStringLiteral(" / ") +
        locale.formattedDataSize(total, 1, QLocale::DataSizeSIFormat));
  } else {
    // An unknown total (zero or negative) hides the bar and shows only the amount; a later call
    // with a known total shows it again.
    m_progressBar->hide();
    m_progressText->setText(receivedText);
  }
}

// Opened before returning; the overlay deletes itself after it is dismissed.
LoadingDialog *showLoadingDialog(QWidget *context, const QString &text, bool spinning) {
  auto *dialog = new LoadingDialog(context, text, spinning);
  dialog->open();
  return dialog;
}

/*
 * Two cells of the tracking screen's new row. One is an entry field kept in two-way sync with a
 * TextController. The other is a date label refreshed by a timer while it is shown. The field
 * paints an outlined box, primary-coloured while focused, and QLineEdit then draws the text over
 * it.
 */
#include "ui/screens/report_tracking_screen/add_new_row.h"

#include "core/clock.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/templates/text_controller.h"
#include "ui/theme.h"

#include <QPainter>
#include <QTimer>

AddNewProtocolNumber::AddNewProtocolNumber(TextController *text, std::function<void()> onSubmit,
                                           QWidget *parent)
    : QLineEdit(text->text(), parent) {
  setObjectName(QStringLiteral("addNewProtocolNumber"));
  setMaxLength(maxCharacters);
  setAlignment(Qt::AlignCenter);
  setInputMethodHints(Qt::ImhPreferNumbers);
  setFrame(false);
  setFont(Theme::font(14));
  setMinimumHeight(44);
  setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                               " padding: 0 10px; }")
                    .arg(Theme::bodyText.name(QColor::HexArgb)));
  // The comparison breaks the loop: setText here emits QLineEdit::textChanged, which writes the
  // same value back into the controller.
  connect(text, &TextController::textChanged, this, [this](const QString &now) {
    if (this->text() != now) setText(now);
  });
  connect(this, &QLineEdit::textChanged, text, &TextController::setText);
  connect(this, &QLineEdit::returnPressed, this, [this, onSubmit = std::move(onSubmit)] {
    if (onSubmit) onSubmit();
    // Focus leaves the field after each submit, so the outline goes back to the disabled colour.
    clearFocus();
  });
}

void AddNewProtocolNumber::showEvent(QShowEvent *event) {
  QLineEdit::showEvent(event);
  // Focus is taken only on the first show, not each time the field is shown again.
  if (m_shownOnce) return;
  m_shownOnce = true;
  setFocus(Qt::OtherFocusReason);
}

void AddNewProtocolNumber::paintEvent(QPaintEvent *event) {
  {
    QPainter painter(this);
    TrackingPaint::outlinedBox(&painter, QRectF(rect()).adjusted(1, 1, -1, -1),
                               hasFocus() ? Theme::primary : Theme::disabled);
  }
  QLineEdit::paintEvent(event);
}

GetCurrentDate::GetCurrentDate(QWidget *parent) : QLabel(parent), m_timer(new QTimer(this)) {
  setObjectName(QStringLiteral("getCurrentDate"));
  setAlignment(Qt::AlignCenter);
  m_timer->setObjectName(QStringLiteral("autoUpdateDate"));
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, [this] {
    // The text is set only when the timer fires, so the label stays empty for the first second it
    // is shown.
    setText(Clock::today().toString(QStringLiteral("dd/MM/yyyy")));
  });
}

void GetCurrentDate::showEvent(QShowEvent *event) {
  QLabel::showEvent(event);
  // The guard keeps a second show from restarting a running timer and delaying its next tick.
  if (!m_timer->isActive()) m_timer->start();
}

void GetCurrentDate::hideEvent(QHideEvent *event) {
  QLabel::hideEvent(event);
  m_timer->stop();
}

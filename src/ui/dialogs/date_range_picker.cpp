#include "ui/dialogs/date_range_picker.h"

#include "core/clock.h"
#include "ui/dialogs/date_picker.h"
#include "ui/theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <memory>

namespace {

// What the user has picked so far; the calendar, labels and buttons are
// redrawn from it after every press.
struct RangeState {
  QDate first;
  QDate last;
  std::optional<DateRange> result;

  void pick(const QDate &day) {
    if (!first.isValid() || last.isValid()) {
      first = day;
      last = QDate();
    } else if (day < first) {
      last = first;
      first = day;
    } else {
      last = day;
    }
  }
};

// Enter on the day under the keyboard cursor picks it, as a press does.
// (QCalendarWidget::activated cannot serve: a double click emits it too,
// after the press that already picked the day.)
class EnterPicks final : public QObject {
 public:
  EnterPicks(QCalendarWidget *calendar, std::function<void(QDate)> pick)
      : QObject(calendar), m_calendar(calendar), m_pick(std::move(pick)) {}

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_pick(m_calendar->selectedDate());
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QCalendarWidget *m_calendar;
  std::function<void(QDate)> m_pick;
};

// A day as "dd-MM-yyyy"; a day not picked yet as the pattern in Greek
// letters, as wide as a date, so the header neither gapes nor moves.
QString shortDate(const QDate &day) {
  return day.isValid() ? day.toString(QStringLiteral("dd-MM-yyyy")) : QStringLiteral("ηη-μμ-εεεε");
}

}  // namespace

ModalOverlay *dateRangePicker(QWidget *context, DateRangeCallback callback) {
  auto *overlay = new ModalOverlay(context, {.closeOnOutsideTap = true, .closeOnEscape = true});
  overlay->setObjectName(QStringLiteral("dateRangePicker"));
  QFrame *card = overlay->card();

  const QDate today = Clock::today();
  const QDate maximum(today.year() + 1, 1, 1);
  QCalendarWidget *calendar = makeGreekCalendar(QDate(2020, 1, 1), maximum, card);
  calendar->setSelectedDate(today);
  const QTextCharFormat todayFormat = calendar->dateTextFormat(today);

  auto *header = new QWidget(card);
  header->setObjectName(QStringLiteral("dateRangeHeader"));
  header->setAttribute(Qt::WA_StyledBackground);
  header->setStyleSheet(
      QStringLiteral("QWidget#dateRangeHeader { background: %1; border-top-left-radius: %2px;"
                     " border-top-right-radius: %2px; } QLabel { color: white; }")
          .arg(Theme::primary.name())
          .arg(Theme::dialogRadius));
  auto *caption = new QLabel(QStringLiteral("Επιλογή εύρους ημερομηνιών"), header);
  caption->setFont(Theme::font(14, QFont::Medium));
  auto *fromLabel = new QLabel(header);
  fromLabel->setObjectName(QStringLiteral("fromLabel"));
  auto *toLabel = new QLabel(header);
  toLabel->setObjectName(QStringLiteral("toLabel"));
  // Wide enough for any date, so picking one never reflows the dialog.
  for (auto [label, prefix] :
       {std::pair{fromLabel, QStringLiteral("Από ")}, std::pair{toLabel, QStringLiteral("Έως ")}}) {
    label->setFont(Theme::font(22, QFont::Medium));
    const QFontMetrics metrics = label->fontMetrics();
    label->setMinimumWidth(qMax(metrics.horizontalAdvance(prefix + QStringLiteral("00-00-0000")),
                                metrics.horizontalAdvance(prefix + shortDate(QDate()))) +
                           4);
  }
  auto *dash = new QLabel(QStringLiteral("–"), header);
  dash->setFont(Theme::font(22, QFont::Medium));
  auto *range = new QHBoxLayout;
  range->setSpacing(12);
  range->addWidget(fromLabel);
  range->addWidget(dash);
  range->addWidget(toLabel);
  range->addStretch(1);
  auto *headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(24, 16, 24, 16);
  headerLayout->setSpacing(8);
  headerLayout->addWidget(caption);
  headerLayout->addLayout(range);

  auto *hint = new QLabel(card);
  hint->setObjectName(QStringLiteral("rangeHint"));
  hint->setFont(Theme::font(14));
  hint->setContentsMargins(12, 4, 12, 0);
  hint->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::secondaryText.name(QColor::HexArgb)));

  const auto [cancel, ok] = layOutChooserCard(card, header, hint, calendar);

  auto state = std::make_shared<RangeState>();
  QWidget *view = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
  const QString cursorOnlyStyle =
      QStringLiteral("QAbstractItemView { selection-background-color: %1; selection-color: %2; }")
          .arg(QColor(55, 109, 246, 26).name(QColor::HexArgb),
               Theme::bodyText.name(QColor::HexArgb));
  const QString placeholderStyle = QStringLiteral("color: rgba(255,255,255,160);");
  auto redraw = [=] {
    fromLabel->setText(QStringLiteral("Από ") + shortDate(state->first));
    toLabel->setText(QStringLiteral("Έως ") + shortDate(state->last));
    // A day still to pick reads as a dimmer placeholder.
    fromLabel->setStyleSheet(state->first.isValid() ? QString() : placeholderStyle);
    toLabel->setStyleSheet(state->last.isValid() ? QString() : placeholderStyle);
    ok->setEnabled(state->first.isValid());
    if (!state->first.isValid())
      hint->setText(QStringLiteral("Επιλέξτε την πρώτη ημέρα"));
    else if (!state->last.isValid())
      hint->setText(QStringLiteral("Επιλέξτε την τελευταία ημέρα"));
    else
      hint->setText(QStringLiteral("Πατήστε ΟΚ ή επιλέξτε νέα πρώτη ημέρα"));

    // Tint the chosen days; the ends in the primary colour itself.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    calendar->setDateTextFormat(today, todayFormat);
    markDaysOutOfRange(calendar);
    // The calendar always has a current day, the keyboard's cursor; until a
    // day is picked it is only outlined, so that today does not look chosen.
    if (view) view->setStyleSheet(state->first.isValid() ? QString() : cursorOnlyStyle);
    if (!state->first.isValid()) return;
    const QDate last = state->last.isValid() ? state->last : state->first;
    QTextCharFormat inside;
    inside.setBackground(QColor(55, 109, 246, 40));
    inside.setForeground(Theme::bodyText);
    QTextCharFormat end;
    end.setBackground(Theme::primary);
    end.setForeground(Qt::white);
    end.setFontWeight(QFont::Bold);
    for (QDate day = state->first; day <= last; day = day.addDays(1))
      calendar->setDateTextFormat(day, day == state->first || day == last ? end : inside);
  };
  redraw();

  auto pick = [state, redraw](QDate day) {
    state->pick(day);
    redraw();
  };
  QObject::connect(calendar, &QCalendarWidget::clicked, overlay, pick);
  if (view) view->installEventFilter(new EnterPicks(calendar, pick));
  QObject::connect(ok, &QPushButton::clicked, overlay, [overlay, state] {
    if (!state->first.isValid()) return;
    state->result = DateRange{state->first, state->last.isValid() ? state->last : state->first};
    overlay->dismiss();
  });
  QObject::connect(cancel, &QPushButton::clicked, overlay, &ModalOverlay::dismiss);
  QObject::connect(overlay, &ModalOverlay::closed, overlay,
                   [state, callback = std::move(callback)] {
                     if (callback) callback(state->result);
                   });

  calendar->setFocus();
  overlay->open();
  return overlay;
}

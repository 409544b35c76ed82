/*
 * Builds the single-day chooser and the pieces the range chooser reuses: a flat text button, a
 * card layout, a Greek calendar and the greying of days beyond its range. datePicker puts them on
 * a ModalOverlay card and keeps the answer in a shared optional that only a confirmation fills.
 * Every way of closing goes through the overlay's closed signal, which hands that optional to the
 * callback, so cancel, Escape and an outside press all report an empty result.
 */
#include "ui/dialogs/date_picker.h"

#include "core/clock.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Day and month always take two digits, so every result is ten characters long.
const QString kDateFormat = QStringLiteral("dd-MM-yyyy");

// Style sheets take colours as text. This writes all four channels, so translucent colours keep
// their alpha: QColor(55,109,246,20) gives "rgba(55,109,246,20)".
QString rgba(const QColor &color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

}  // namespace

QPushButton *makeChooserButton(const QString &text, const QString &objectName, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(Theme::font(14, QFont::Medium));
  // The six arguments fill %1 to %6 in order. Every state keeps a border as wide as the focus
  // ring, transparent unless the button has focus, so gaining focus changes only the colour and
  // the text does not shift.
  button->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; border: %5px solid transparent; border-radius: 8px;"
                     "  padding: 8px 14px; outline: none; }"
                     "QPushButton:hover, QPushButton:focus { background: %2; }"
                     "QPushButton:focus { border-color: %6; }"
                     "QPushButton:pressed { background: %3; }"
                     "QPushButton:disabled { color: %4; }")
          .arg(rgba(Theme::primary), rgba(QColor(55, 109, 246, 20)), rgba(QColor(55, 109, 246, 45)),
               rgba(Theme::disabled), QString::number(Theme::focusRingWidth),
               rgba(Theme::focusRing)));
  return button;
}

ChooserButtons layOutChooserCard(QFrame *card, QWidget *header, QWidget *above,
                                 QCalendarWidget *calendar) {
  const ChooserButtons buttons{
      makeChooserButton(QStringLiteral("Ακύρωση"), QStringLiteral("cancelButton"), card),
      makeChooserButton(QStringLiteral("ΟΚ"), QStringLiteral("okButton"), card)};
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(buttons.cancel);
  row->addWidget(buttons.ok);

  auto *layout = new QVBoxLayout(card);
  // The outer layout has no side margins, so the header spans the card's full width; the calendar
  // and buttons get their 12-pixel sides from the inner layout instead.
  layout->setContentsMargins(0, 0, 0, 12);
  layout->setSpacing(8);
  layout->addWidget(header);
  auto *body = new QVBoxLayout;
  body->setContentsMargins(12, 0, 12, 0);
  if (above) body->addWidget(above);
  body->addWidget(calendar);
  body->addLayout(row);
  layout->addLayout(body);
  return buttons;
}

void markDaysOutOfRange(QCalendarWidget *calendar) {
  QTextCharFormat outside;
  outside.setForeground(Theme::disabled);
  // A month page shows at most six weeks, so 42 days either side cover
  // every page that shows a day out of range.
  for (int i = 1; i <= 42; ++i) {
    // Formats go on each of the 42 days before the minimum and after the maximum. Days inside the
    // range are left as they are.
    calendar->setDateTextFormat(calendar->minimumDate().addDays(-i), outside);
    calendar->setDateTextFormat(calendar->maximumDate().addDays(i), outside);
  }
}

QCalendarWidget *makeGreekCalendar(const QDate &minimum, const QDate &maximum, QWidget *parent) {
  auto *calendar = new QCalendarWidget(parent);
  calendar->setObjectName(QStringLiteral("calendar"));
  calendar->setLocale(QLocale(QLocale::Greek, QLocale::Greece));
  calendar->setFirstDayOfWeek(Qt::Monday);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  calendar->setGridVisible(false);
  // The range must be in place before markDaysOutOfRange runs below, because it reads both ends to
  // choose the days to grey.
  calendar->setDateRange(minimum, maximum);
  calendar->setMinimumSize(340, 290);
  calendar->setFont(Theme::font(14));

  // Qt's own navigation texts are English and Qt ships no Greek translation
  // of them, so the program names its navigation controls itself.
  const struct {
    const char *objectName;
    QString text;
  } navigation[] = {
      {"qt_calendar_prevmonth", QStringLiteral("Προηγούμενος μήνας")},
      {"qt_calendar_nextmonth", QStringLiteral("Επόμενος μήνας")},
      {"qt_calendar_monthbutton", QStringLiteral("Επιλογή μήνα")},
      {"qt_calendar_yearbutton", QStringLiteral("Επιλογή έτους")},
      {"qt_calendar_yearedit", QStringLiteral("Έτος")},
  };
  for (const auto &item : navigation) {
    // The controls are found by Qt's internal object names. A lookup that finds nothing is
    // skipped, and that control keeps its default texts.
    if (auto *widget = calendar->findChild<QWidget *>(QLatin1StringView(item.objectName))) {
      widget->setToolTip(item.text);
      widget->setAccessibleName(item.text);
    }
  }
  // Each arrow button gets the program's chevron in the body-text colour, but only if it is found.
  if (auto *prev = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth")))
    prev->setIcon(materialIcon(MaterialIcon::chevronLeft, Theme::bodyText));
  if (auto *next = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth")))
    next->setIcon(materialIcon(MaterialIcon::chevronRight, Theme::bodyText));

  // Weekends like the other days (Qt paints them red), day names grey.
  for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
    calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), QTextCharFormat());
  QTextCharFormat header;
  header.setForeground(Theme::secondaryText);
  header.setFontWeight(QFont::Medium);
  header.setBackground(Qt::white);
  calendar->setHeaderTextFormat(header);
  QTextCharFormat today;
  today.setForeground(Theme::primary);
  today.setFontWeight(QFont::Bold);
  // Only today's own format is set here; dateRangePicker reads it back so it can restore it after
  // clearing every date format.
  calendar->setDateTextFormat(Clock::today(), today);
  markDaysOutOfRange(calendar);

  // %1 is the body text, %2 the primary colour and %3 the light primary tint used for every hover.
  // The rules reach Qt's child widgets by type and object name.
  calendar->setStyleSheet(
      QStringLiteral(
          "QCalendarWidget QWidget#qt_calendar_navigationbar { background: white; }"
          "QCalendarWidget QToolButton { color: %1; background: transparent; border: none;"
          "  border-radius: 16px; padding: 6px 10px; font-size: 16px; font-weight: 500; }"
          "QCalendarWidget QToolButton:hover { background: %3; }"
          "QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }"
          // The year editor, drawn whole by the style sheet: its border, and
          // arrows of its own in a column at the right that the text keeps clear of.
          "QCalendarWidget QSpinBox { border: 1px solid %2; border-radius: 6px;"
          "  padding: 2px 22px 2px 6px; font-size: 16px; background: white; color: %1;"
          "  selection-background-color: %2; selection-color: white; }"
          "QCalendarWidget QSpinBox::up-button, QCalendarWidget QSpinBox::down-button {"
          "  subcontrol-origin: border; width: 20px; border: none; background: transparent; }"
          "QCalendarWidget QSpinBox::up-button { subcontrol-position: top right; }"
          "QCalendarWidget QSpinBox::down-button { subcontrol-position: bottom right; }"
          "QCalendarWidget QSpinBox::up-button:hover, QCalendarWidget QSpinBox::down-button:hover {"
          "  background: %3; }"
          "QCalendarWidget QSpinBox::up-arrow { image: url(:/icons/spin-up.png);"
          "  width: 12px; height: 12px; }"
          "QCalendarWidget QSpinBox::down-arrow { image: url(:/icons/spin-down.png);"
          "  width: 12px; height: 12px; }"
          "QCalendarWidget QMenu { background: white; color: %1; border: 1px solid #d6d7e0; }"
          "QCalendarWidget QMenu::item { padding: 6px 20px; }"
          "QCalendarWidget QMenu::item:selected { background: %3; color: %1; }"
          "QCalendarWidget QAbstractItemView { background: white; outline: 0;"
          "  selection-background-color: %2; selection-color: white; }")
          .arg(rgba(Theme::bodyText), rgba(Theme::primary), rgba(QColor(55, 109, 246, 26))));
  return calendar;
}

ModalOverlay *datePicker(QWidget *context, DatePickerCallback callback) {
  auto *overlay = new ModalOverlay(context, {.closeOnOutsideTap = true, .closeOnEscape = true});
  overlay->setObjectName(QStringLiteral("datePicker"));
  QFrame *card = overlay->card();

  const QDate today = Clock::today();
  // Both ends count from today's year. If that year is Y, the allowed days run from 1 January of
  // Y-5 up to and including 1 January of Y+1.
  QCalendarWidget *calendar =
      makeGreekCalendar(QDate(today.year() - 5, 1, 1), QDate(today.year() + 1, 1, 1), card);
  // Today always lies inside that range, so the starting selection is never clamped.
  calendar->setSelectedDate(today);

  // Header in the primary colour with the day currently chosen, spelled out.
  auto *header = new QWidget(card);
  header->setObjectName(QStringLiteral("datePickerHeader"));
  header->setAttribute(Qt::WA_StyledBackground);
  // The object-name selector keeps the primary background on the header itself; its labels take
  // only the white text colour.
  header->setStyleSheet(
      QStringLiteral("QWidget#datePickerHeader { background: %1; border-top-left-radius: %2px;"
                     " border-top-right-radius: %2px; } QLabel { color: white; }")
          .arg(rgba(Theme::primary))
          .arg(Theme::dialogRadius));
  auto *caption = new QLabel(QStringLiteral("Επιλογή ημερομηνίας"), header);
  caption->setFont(Theme::font(14, QFont::Medium));
  auto *chosen = new QLabel(header);
  chosen->setObjectName(QStringLiteral("chosenDate"));
  chosen->setFont(Theme::font(26, QFont::Medium));
  // The calendar sets the width; a long day name must not widen the dialog.
  chosen->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  const QLocale greek(QLocale::Greek, QLocale::Greece);
  // The lambda captures the widget pointers and the locale, so it can still run from the signal
  // after this function returns. The format gives the short day name, the day, the short month
  // name and the four-digit year.
  auto showChosen = [chosen, calendar, greek] {
    chosen->setText(greek.toString(calendar->selectedDate(), QStringLiteral("ddd, d MMM yyyy")));
  };
  showChosen();
  auto *headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(24, 16, 24, 16);
  headerLayout->setSpacing(8);
  headerLayout->addWidget(caption);
  headerLayout->addWidget(chosen);

  // The single-day chooser has no extra row above the calendar.
  const auto [cancel, ok] = layOutChooserCard(card, header, nullptr, calendar);

  // A shared pointer is used because both lambdas outlive this function. confirm writes the day
  // before it dismisses, so the closed handler already sees it.
  auto result = std::make_shared<std::optional<QString>>();
  auto confirm = [overlay, calendar, result] {
    *result = calendar->selectedDate().toString(kDateFormat);
    overlay->dismiss();
  };
  // Every connection uses the overlay as its context, so none can fire after the overlay is
  // destroyed.
  QObject::connect(calendar, &QCalendarWidget::selectionChanged, overlay, showChosen);
  QObject::connect(calendar, &QCalendarWidget::activated, overlay, confirm);
  QObject::connect(ok, &QPushButton::clicked, overlay, confirm);
  QObject::connect(cancel, &QPushButton::clicked, overlay, &ModalOverlay::dismiss);
  // The callback is reached only through closed, whichever way the overlay was closed; a null
  // callback is skipped.
  QObject::connect(overlay, &ModalOverlay::closed, overlay,
                   [result, callback = std::move(callback)] {
                     if (callback) callback(*result);
                   });

  // With focus on the calendar, the arrow keys move the day and Enter confirms at once through
  // activated.
  calendar->setFocus();
  overlay->open();
  return overlay;
}

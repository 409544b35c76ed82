#pragma once

#include "ui/dialogs/modal_overlay.h"

#include <QDate>

#include <functional>
#include <optional>

class QCalendarWidget;
class QFrame;
class QPushButton;

// The one-day chooser: a calendar in Greek over the days from 1 January five
// years back to 1 January of next year, starting on today. "ΟΚ" (or Enter, or
// a double click on a day) gives the day as "dd-MM-yyyy"; "Ακύρωση", a press
// outside or Escape gives nothing. Returns at once; `callback` runs exactly
// once, after the dialog has closed.
// Object names: overlay "datePicker", calendar "calendar", buttons "okButton"
// and "cancelButton".
using DatePickerCallback = std::function<void(const std::optional<QString> &date)>;
ModalOverlay *datePicker(QWidget *context, DatePickerCallback callback);

// The calendar both date choosers are built on: Greek month and day names,
// the primary colour, weeks from Monday, no week numbers, today in bold,
// days outside the range greyed (see markDaysOutOfRange), and navigation
// texts in Greek.
QCalendarWidget *makeGreekCalendar(const QDate &minimum, const QDate &maximum,
                                   QWidget *parent = nullptr);

// Greys the days just before the calendar's first allowed day and just after
// its last, as Qt greys only the days of other months: a day that cannot be
// picked never looks as if it could. Call again after clearing the date formats.
void markDaysOutOfRange(QCalendarWidget *calendar);

// The flat text button of the choosers ("ΟΚ", "Ακύρωση"): primary-colour
// label, a light primary tint when hovered, focused or pressed.
QPushButton *makeChooserButton(const QString &text, const QString &objectName,
                               QWidget *parent = nullptr);

// Lays out a date chooser's card: `header` on top, then `above` (may be
// null) and the calendar, then the "Ακύρωση" and "ΟΚ" buttons on the right.
struct ChooserButtons {
  QPushButton *cancel;
  QPushButton *ok;
};
ChooserButtons layOutChooserCard(QFrame *card, QWidget *header, QWidget *above,
                                 QCalendarWidget *calendar);

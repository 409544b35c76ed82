#pragma once

#include "ui/dialogs/modal_overlay.h"

#include <QDate>

#include <functional>
#include <optional>
#include <utility>

// A first and a last day, last >= first.
using DateRange = std::pair<QDate, QDate>;

// The date-range chooser of the tables: one calendar in Greek over the days
// from 1 January 2020 to 1 January of next year. The first press on a day
// (or Enter on it) picks the first day, the second the last (pressing an
// earlier day swaps them); a third press starts a new range. "ΟΚ" is enabled once a first day
// is picked; with no last day the range is that one day. "Ακύρωση", a press
// outside or Escape gives nothing. Returns at once; `callback` runs exactly
// once, after the dialog has closed.
// Object names: overlay "dateRangePicker", calendar "calendar", labels
// "fromLabel" / "toLabel", buttons "okButton" and "cancelButton".
using DateRangeCallback = std::function<void(const std::optional<DateRange> &range)>;
ModalOverlay *dateRangePicker(QWidget *context, DateRangeCallback callback);

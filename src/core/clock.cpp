/*
 * Keeps one file-local pinned time; while it is valid, now() and today() report it instead of the
 * system clock.
 */
#include "core/clock.h"

namespace {
QDateTime pinned;
}

QDate Clock::today() { return now().date(); }

QDateTime Clock::now() { return pinned.isValid() ? pinned : QDateTime::currentDateTime(); }

void Clock::pin(const QDateTime &now) { pinned = now; }

void Clock::pinToday(const QDate &today) { pinned = QDateTime(today, QTime(12, 0)); }

void Clock::unpin() { pinned = QDateTime(); }

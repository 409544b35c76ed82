#pragma once

#include <QDate>
#include <QDateTime>

// The one clock the program reads for "today". Tests pin it.
class Clock {
 public:
  static QDate today();
  static QDateTime now();
  // Pins "now" (and so "today"); an invalid value returns to the system clock.
  static void pin(const QDateTime &now);
  static void pinToday(const QDate &today);  // pins to noon of that day
  static void unpin();
};

/*
 * Turns the raw value strings of a workbook into the canonical texts described in cell.h. Numbers
 * first try an exact integer-literal path and otherwise go through a strict parse to double and
 * std::to_chars. Dates, date-times and durations are reduced to a date and whole seconds, then
 * rendered by the same timeText and dateTimeText helpers, so every parser yields the same shapes.
 */
#include "core/spreadsheet/number_text.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Strips only space, tab, newline and carriage return from both ends, not other Unicode spaces.
QStringView trimmedAscii(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  while (begin < end && space(text.at(begin))) ++begin;
  while (end > begin && space(text.at(end - 1))) --end;
  return text.mid(begin, end - begin);
}

// Digits of an integer literal ([+-]digits), or nothing.
std::optional<QString> integerLiteral(QStringView text) {
  qsizetype i = 0;
  bool negative = false;
  // The sign is consumed here; a text that is only a sign is refused by the next check.
  if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) negative = text.at(i++) == u'-';
  if (i == text.size()) return std::nullopt;
  for (qsizetype j = i; j < text.size(); ++j)
    if (!isAsciiDigit(text.at(j))) return std::nullopt;
  while (i + 1 < text.size() && text.at(i) == u'0') ++i;
  // Leading zeros are dropped, but at least one digit stays: "-007" gives "-7", "000" gives "0",
  // and "-0" gives "0".
  QString digits = text.mid(i).toString();
  if (negative && digits != u"0"_s) digits.prepend(u'-');
  return digits;
}

// Hours are not wrapped at 24: 90000 seconds gives "25:00:00".
QString timeText(qint64 seconds) {
  return u"%1:%2:%3"_s.arg(seconds / 3600, 2, 10, QChar(u'0'))
      .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
      .arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString dateTimeText(const QDate &date, qint64 seconds) {
  const QString day = date.toString(u"yyyy-MM-dd"_s);
  return seconds == 0 ? day : day + u' ' + timeText(seconds);
}

std::optional<double> parseDouble(QStringView text) {
  // The length bound keeps the copy inside `buffer`; from_chars takes an end pointer, so no
  // terminator is needed.
  if (text.isEmpty() || text.size() > 400) return std::nullopt;
  char buffer[401];
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    // from_chars would also take "inf", "nan" and hex digits after "0x"; refuse letters but e/E.
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' ||
          c == u'E'))
      return std::nullopt;
    buffer[i] = static_cast<char>(c);
  }
  const char *begin = buffer;
  const char *end = buffer + text.size();
  if (*begin == '+') ++begin;  // from_chars takes no plus sign
  double value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // The whole text must be consumed, so "1.2.3" or "1e" leaves a tail and is refused; "1e400"
  // overflows and is refused as well.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<QString> numberText(QStringView literal) {
  const QStringView text = trimmedAscii(literal);
  // The integer path comes first, so "12345678901234567890" keeps every digit instead of being
  // rounded through a double.
  if (std::optional<QString> digits = integerLiteral(text)) return digits;
  const std::optional<double> value = parseDouble(text);
  if (!value) return std::nullopt;
  char buffer[400];
  // For example, "1.5E3" is integral (1500) and prints "1500", while "0.1" is not and prints its
  // shortest round trip, "0.1".
  const bool integral = std::trunc(*value) == *value;
  // Fixed notation for integers gives all their digits (shortest round trip, so
  // 1e20 is "100000000000000000000"); otherwise the shorter of fixed and exponent.
  const auto [end, error] = integral ? std::to_chars(buffer, buffer + sizeof buffer, *value,
                                                     std::chars_format::fixed)
                                     : std::to_chars(buffer, buffer + sizeof buffer, *value);
  if (error != std::errc()) return std::nullopt;
  QString result = QString::fromLatin1(buffer, end - buffer);
  // A negative zero such as "-0.0" prints as "-0" and is folded into "0".
  if (result == u"-0"_s) result = u"0"_s;
  return result;
}

std::optional<QString> dateSerialText(double serial, bool date1904) {
  // 9999-12-31 is serial 2958465 in the 1900 system.
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0) return std::nullopt;
  double days = std::floor(serial);
  // The day fraction becomes seconds, rounded, so 0.5 gives 43200; a fraction that rounds up to
  // 86400 moves into the next day.
  qint64 seconds = std::llround((serial - days) * 86400.0);
  if (seconds == 86400) {
    seconds = 0;
    days += 1;
  }
  // In the 1900 system a serial below 1 is a time alone, so 0.75 gives "18:00:00"; in the 1904
  // system day 0 is a real date, 1904-01-01.
  if (!date1904 && days == 0) return timeText(seconds);
  // With the 1900 epoch at 1899-12-30, serial 2 is 1900-01-01.
  const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
  const QDate date = epoch.addDays(static_cast<qint64>(days));
  if (!date.isValid() || date.year() > 9999) return std::nullopt;
  return dateTimeText(date, seconds);
}

std::optional<QString> isoDateText(QStringView iso) {
  const QStringView text = trimmedAscii(iso);
  // The first ten characters must form the date; anything shorter fails.
  if (text.size() < 10) return std::nullopt;
  const QDate date = QDate::fromString(text.left(10).toString(), u"yyyy-MM-dd"_s);
  if (!date.isValid()) return std::nullopt;
  if (text.size() == 10) return dateTimeText(date, 0);
  if (text.at(10) != u'T' && text.at(10) != u' ') return std::nullopt;
  // Time with optional fractional seconds and zone, which are dropped.
  QStringView clock = text.mid(11);
  // Only digits and colons form the clock, so a fraction or zone ends it: "10:30:00.5",
  // "10:30:00Z" and "10:30:00+02:00" all leave "10:30:00".
  qsizetype cut = 0;
  while (cut < clock.size() && (isAsciiDigit(clock.at(cut)) || clock.at(cut) == u':')) ++cut;
  // HH:mm:ss needs the seconds, so a bare "10:30" is refused.
  const QTime time = QTime::fromString(clock.left(cut).toString(), u"HH:mm:ss"_s);
  if (!time.isValid()) return std::nullopt;
  return dateTimeText(date, time.msecsSinceStartOfDay() / 1000);
}

std::optional<QString> isoDurationText(QStringView duration) {
  const QStringView text = trimmedAscii(duration);
  // Only durations that start with "PT" are read; one with a days part, such as "P1DT2H", is
  // refused.
  if (!text.startsWith(u"PT"_s)) return std::nullopt;
  qint64 total = 0;
  qsizetype i = 2;
  bool any = false;
  while (i < text.size()) {
    qsizetype start = i;
    while (i < text.size() && (isAsciiDigit(text.at(i)) || text.at(i) == u'.')) ++i;
    // Each amount needs a unit letter after it and at most 12 characters, which keeps the total
    // well inside qint64.
    if (i == start || i == text.size() || i - start > 12) return std::nullopt;
    const std::optional<double> amount = parseDouble(text.mid(start, i - start));
    if (!amount) return std::nullopt;
    const QChar unit = text.at(i++);
    // For example, "PT10H30M00S" adds 36000, 1800 and 0 to give "10:30:00", and "PT1.5H" gives
    // 5400 seconds.
    const double factor = unit == u'H' ? 3600 : unit == u'M' ? 60 : unit == u'S' ? 1 : 0;
    if (factor == 0) return std::nullopt;
    // Each part is rounded to whole seconds on its own before it is added.
    total += std::llround(*amount * factor);
    any = true;
  }
  if (!any) return std::nullopt;
  return timeText(total);
}

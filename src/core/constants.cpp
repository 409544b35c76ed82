#include "core/constants.h"

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Advances `i` over a run of ASCII digits; returns how many there were.
qsizetype skipDigits(const QString &text, qsizetype &i) {
  const qsizetype start = i;
  while (i < text.size() && isDigit(text.at(i))) ++i;
  return i - start;
}

}  // namespace

// Written by hand rather than with a double parser: parsers accept forms we
// refuse (hex, "inf", a trailing point) and lose nothing to digit limits.
bool isNumeric(const QString &text) {
  const QString s = text.trimmed();
  qsizetype i = 0;
  if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) ++i;

  const QStringView rest = QStringView(s).mid(i);
  if (rest == u"NaN" || rest == u"Infinity") return true;

  // Mantissa: digits [. digits] | . digits
  const qsizetype intDigits = skipDigits(s, i);
  if (i < s.size() && s.at(i) == u'.') {
    ++i;
    if (skipDigits(s, i) == 0) return false;
  } else if (intDigits == 0) {
    return false;
  }

  // Exponent: (e|E) [sign] digits
  if (i < s.size() && (s.at(i) == u'e' || s.at(i) == u'E')) {
    ++i;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) ++i;
    if (skipDigits(s, i) == 0) return false;
  }
  return i == s.size();
}

bool isValidProtocolNumber(const QString &text) {
  switch (text.size()) {
    case 7:
    case 8:
    case 17:
      return isNumeric(text);
    case 16:
      return text.startsWith(u"rq", Qt::CaseInsensitive);
    default:
      return false;
  }
}

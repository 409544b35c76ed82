/*
 * Reads row values for tables and checks: rowText renders any JSON type as text, and rowHas tells
 * a set value apart from null or a missing key.
 */
#include "core/report_tracking/tracking_row.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

QString rowText(const TrackingRow &row, const QString &key) {
  const QJsonValue value = row.value(key);
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Double: {
      const double number = value.toDouble();
      // Whole numbers read as the server wrote them, without ".0" or an exponent.
      if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
        return QString::number(qint64(number));
      return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      break;
  }
  return {};
}

bool rowHas(const TrackingRow &row, const QString &key) {
  const QJsonValue value = row.value(key);
  // value() gives Undefined for a missing key, hence both checks.
  return !value.isNull() && !value.isUndefined();
}

#include "core/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStringList>

namespace {
// A present, non-empty value of `key`, or `fallback`. An unquoted value with
// commas reads back as a list: it is joined again, as it was written.
QString text(const QSettings &settings, const QString &key, const QString &fallback) {
  const QVariant value = settings.value(key);
  const QString read = value.typeId() == QMetaType::QStringList
                           ? value.toStringList().join(QLatin1Char(','))
                           : value.toString();
  return read.isEmpty() ? fallback : read;
}

// A positive whole number of milliseconds at `key`, or `fallback`.
int milliseconds(const QSettings &settings, const QString &key, int fallback) {
  bool isNumber = false;
  const int value = settings.value(key).toInt(&isNumber);
  return isNumber && value > 0 ? value : fallback;
}
}  // namespace

AppSettings AppSettings::load(const QString &path) {
  AppSettings loaded;
  const QSettings settings(path, QSettings::IniFormat);
  loaded.serverAddress = text(settings, QStringLiteral("serverAddress"), loaded.serverAddress);
  loaded.connectivityProbeHost =
      text(settings, QStringLiteral("connectivityProbeHost"), loaded.connectivityProbeHost);
  loaded.versionDocumentAddress =
      text(settings, QStringLiteral("versionDocumentAddress"), loaded.versionDocumentAddress);
  loaded.updateArchiveAddress =
      text(settings, QStringLiteral("updateArchiveAddress"), loaded.updateArchiveAddress);
  loaded.requestTimeoutMs = milliseconds(settings, QStringLiteral("requestTimeoutMs"),
                                         loaded.requestTimeoutMs);
  loaded.requestDeadlineMs = milliseconds(settings, QStringLiteral("requestDeadlineMs"),
                                          loaded.requestDeadlineMs);
  return loaded;
}

QString AppSettings::defaultPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvane.ini"));
}

#pragma once

#include <QString>

// The client's settings. Read once at start from corvane.ini beside the
// executable; every value has a default that works without internet.
struct AppSettings {
  QString serverAddress = QStringLiteral("localhost:5000");  // host:port of the back-end
  QString connectivityProbeHost = QStringLiteral("localhost");
  QString versionDocumentAddress = QStringLiteral("http://localhost:5000/release/version.json");
  QString updateArchiveAddress = QStringLiteral("http://localhost:5000/release/Release.zip");
  // A request fails as timed out when no data moves for this long.
  int requestTimeoutMs = 60000;
  // A request fails as timed out when it lasts longer than this in all,
  // however steadily data moves.
  int requestDeadlineMs = 120000;

  // Reads the INI file at `path`; missing keys keep their defaults.
  static AppSettings load(const QString &path);
  // corvane.ini in the folder of the running executable.
  static QString defaultPath();
};

#pragma once

#include <QString>

// The client's settings. Read once at start from corvane.ini beside the
// executable; every value has a default that works without internet.
struct AppSettings {
  QString serverAddress = QStringLiteral("localhost:5000");  // host:port of the back-end
  QString connectivityProbeHost = QStringLiteral("localhost");
  // Both update addresses must be https: anything else fails the update check.
  QString versionDocumentAddress = QStringLiteral("https://localhost:5443/release/version.json");
  QString updateArchiveAddress = QStringLiteral("https://localhost:5443/release/update.zip");
  // The publisher's Ed25519 public key (64 hex digits) that every update
  // archive must be signed with; the default is fixed when the program is
  // built (empty: no update can be installed).
  QString updatePublicKey = builtInUpdatePublicKey();
  // A request fails as timed out when no data moves for this long.
  int requestTimeoutMs = 60000;
  // A request fails as timed out when it lasts longer than this in all,
  // however steadily data moves.
  int requestDeadlineMs = 120000;

  // Reads the INI file at `path`; missing keys keep their defaults.
  static AppSettings load(const QString &path);
  // The key set when the program was built (CORVANE_UPDATE_PUBLIC_KEY).
  static QString builtInUpdatePublicKey();
  // corvane.ini in the folder of the running executable.
  static QString defaultPath();
};

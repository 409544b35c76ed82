#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Writes zip archives entry by entry, names taken as given (so tests can
// make hostile ones), through libzip.
struct ZipEntry {
  QString name;        // a name ending in "/" is a folder entry
  QByteArray content;  // of a file entry
  std::optional<unsigned> unixMode;  // full st_mode (type and permissions), when given
};

// Writes `entries` in order into a new zip file at `path`; false when libzip fails.
bool writeZip(const QString &path, const QList<ZipEntry> &entries, QString *error = nullptr);

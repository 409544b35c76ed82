/*
 * Test helpers: contentsOf walks every entry below a folder, hidden and system ones included, into
 * a sorted list of relative paths; readAll returns a file's bytes or a marker text.
 */
#include "support/folder_contents.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

QStringList contentsOf(const QString &folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found.append(QDir(folder).relativeFilePath(it.next()));
  found.sort();
  return found;
}

QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

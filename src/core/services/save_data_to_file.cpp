#include "core/services/save_data_to_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

SaveDataToFile::SaveDataToFile(QString installationFolder)
    : m_folder(std::move(installationFolder)) {}

QString SaveDataToFile::localPath() const { return m_folder + QStringLiteral("/assets/generated"); }

QString SaveDataToFile::localFile() const {
  if (!QDir().mkpath(localPath())) return {};
  const QString path = localPath() + QStringLiteral("/updating");
  QFile file(path);
  if (!file.open(QIODevice::Append)) return {};  // creates it, keeps what is there
  return path;
}

bool SaveDataToFile::writeData() const {
  const QString path = localFile();
  if (path.isEmpty()) return false;
  // Complete on disk before the successor can look for it.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write("...");
  return file.commit();
}

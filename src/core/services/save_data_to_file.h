#pragma once

#include <QString>

// Writes the marker of a pending update: the file "assets/generated/updating"
// under the installation folder. Only its presence matters.
class SaveDataToFile {
 public:
  explicit SaveDataToFile(QString installationFolder);

  // The installation folder followed by "/assets/generated".
  QString localPath() const;
  // Creates localPath() + "/updating" with any missing folders (an existing
  // file stays) and yields its path; empty when it cannot be created.
  QString localFile() const;
  // Writes "..." into localFile(), replacing any earlier content. False when
  // the file cannot be created or written.
  bool writeData() const;

 private:
  QString m_folder;
};

#pragma once

#include "core/spreadsheet/read_failure.h"
#include "core/spreadsheet/read_limits.h"
#include "core/spreadsheet/zip_entry_device.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct zip;

// A zip archive opened for reading, from a file or from memory. Entries are
// read through ZipEntryDevice with the archive's limits; the total of bytes
// inflated is shared by every entry opened from it.
class ZipArchive {
 public:
  ZipArchive(const ZipArchive &) = delete;
  ZipArchive &operator=(const ZipArchive &) = delete;
  ~ZipArchive();

  // The archive, or null with `failure` set (NotWorkbook when it is no zip).
  static std::unique_ptr<ZipArchive> openFile(const QString &path, const ReadLimits &limits,
                                              ReadFailure *failure);
  static std::unique_ptr<ZipArchive> openData(const QByteArray &data, const ReadLimits &limits,
                                              ReadFailure *failure);

  // Index of the entry named `name` (ASCII case ignored), or -1.
  qint64 find(const QString &name) const;
  bool contains(const QString &name) const { return find(name) >= 0; }
  bool isEncrypted(qint64 index) const;

  // Opens the entry for reading, or gives null with `failure` set.
  std::unique_ptr<ZipEntryDevice> open(qint64 index, ReadFailure *failure);
  std::unique_ptr<ZipEntryDevice> open(const QString &name, ReadFailure *failure);

  // The whole (small) entry, at most `maxBytes`; null with `failure` set otherwise.
  QByteArray readSmall(const QString &name, qint64 maxBytes, ReadFailure *failure);

 private:
  ZipArchive(zip *archive, const ReadLimits &limits);
  static std::unique_ptr<ZipArchive> openSource(void *source, const ReadLimits &limits,
                                                ReadFailure *failure);

  zip *m_zip;
  ReadLimits m_limits;
  qint64 m_budget;
  QByteArray m_data;  // the bytes of an archive opened from memory
};

#pragma once

#include "core/spreadsheet/read_failure.h"

#include <QIODevice>

struct zip_file;

// Sequential read-only device over one inflating zip entry. It counts the
// bytes actually inflated and fails once they pass `maxBytes` or the
// archive's shared `budget` runs out, whatever sizes the archive claims.
class ZipEntryDevice : public QIODevice {
 public:
  ZipEntryDevice(zip_file *file, qint64 maxBytes, qint64 *budget);
  ~ZipEntryDevice() override;

  bool isSequential() const override { return true; }
  bool limitExceeded() const { return m_limitExceeded; }
  bool readFailed() const { return m_readFailed; }

 protected:
  qint64 readData(char *data, qint64 maxSize) override;
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  zip_file *m_file;
  qint64 m_remaining;
  qint64 *m_budget;
  bool m_limitExceeded = false;
  bool m_readFailed = false;
};

// Why reading `device` ended when a read gave `got` (0 or less): a zip entry
// past its limit is TooLarge, one that failed to inflate Damaged; another
// device's error CannotRead. None at a clean end.
ReadFailure failureAtEndOfRead(const QIODevice *device, qint64 got);

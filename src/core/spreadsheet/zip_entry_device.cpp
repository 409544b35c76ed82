#include "core/spreadsheet/zip_entry_device.h"

#include <zip.h>

#include <algorithm>

ZipEntryDevice::ZipEntryDevice(zip_file *file, qint64 maxBytes, qint64 *budget)
    : m_file(file), m_remaining(maxBytes), m_budget(budget) {
  open(QIODevice::ReadOnly);
}

ZipEntryDevice::~ZipEntryDevice() { zip_fclose(m_file); }

qint64 ZipEntryDevice::readData(char *data, qint64 maxSize) {
  if (m_limitExceeded || m_readFailed) return -1;
  // Ask for one byte more than allowed, so that passing the limit is seen
  // instead of being taken for the end of the entry.
  const qint64 allowed = std::min(m_remaining, *m_budget);
  const qint64 want = std::min(maxSize, allowed + 1);
  if (want <= 0) return 0;
  const zip_int64_t got = zip_fread(m_file, data, static_cast<zip_uint64_t>(want));
  if (got < 0) {
    m_readFailed = true;
    return -1;
  }
  if (got > allowed) {
    m_limitExceeded = true;
    return -1;
  }
  m_remaining -= got;
  *m_budget -= got;
  return got;
}

ReadFailure failureAtEndOfRead(const QIODevice *device, qint64 got) {
  if (const auto *entry = dynamic_cast<const ZipEntryDevice *>(device)) {
    if (entry->limitExceeded()) return ReadFailure::TooLarge;
    if (entry->readFailed()) return ReadFailure::Damaged;
    return ReadFailure::None;
  }
  return got < 0 ? ReadFailure::CannotRead : ReadFailure::None;
}

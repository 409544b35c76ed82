/*
 * Opens zip archives through libzip, from a file path or a byte array, and hands out
 * ZipEntryDevice readers for their entries. openFile and openData each build a libzip source and
 * pass it to openSource. openSource opens the archive, checks the entry count against the limits
 * and wraps the result. failureOf turns libzip error codes into ReadFailure values. Every device
 * opened shares the archive's m_budget through a pointer, so the bytes inflated across all entries
 * together stay bounded, and the devices must be destroyed before the archive.
 */
#include "core/spreadsheet/zip_archive.h"

#include <zip.h>

#include <QFile>

namespace {

// Maps a libzip error code onto the reader's failure kinds; any code not listed here counts as
// Damaged.
ReadFailure failureOf(int zipError) {
  switch (zipError) {
    case ZIP_ER_NOZIP:
      return ReadFailure::NotWorkbook;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_NOENT:
      return ReadFailure::CannotRead;
    case ZIP_ER_MEMORY:
      return ReadFailure::TooLarge;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
      return ReadFailure::Encrypted;
    default:
      return ReadFailure::Damaged;
  }
}

}  // namespace

ZipArchive::ZipArchive(zip *archive, const ReadLimits &limits)
    : m_zip(archive), m_limits(limits), m_budget(limits.maxTotalBytes) {}

ZipArchive::~ZipArchive() { zip_discard(m_zip); }

std::unique_ptr<ZipArchive> ZipArchive::openSource(void *sourcePointer, const ReadLimits &limits,
                                                   ReadFailure *failure) {
  auto *source = static_cast<zip_source_t *>(sourcePointer);
  zip_error_t error;
  zip_error_init(&error);
  zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    *failure = failureOf(zip_error_code_zip(&error));
    zip_error_fini(&error);
    // When opening fails, libzip leaves the source with the caller, so it is freed here; on
    // success the archive owns the source and zip_discard later releases both.
    zip_source_free(source);
    return nullptr;
  }
  zip_error_fini(&error);
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  // A negative count means libzip could not read the directory (Damaged); too many entries are
  // refused as TooLarge before any entry is opened.
  if (entries < 0 || entries > limits.maxZipEntries) {
    *failure = entries < 0 ? ReadFailure::Damaged : ReadFailure::TooLarge;
    zip_discard(archive);
    return nullptr;
  }
  *failure = ReadFailure::None;
  return std::unique_ptr<ZipArchive>(new ZipArchive(archive, limits));
}

std::unique_ptr<ZipArchive> ZipArchive::openFile(const QString &path, const ReadLimits &limits,
                                                 ReadFailure *failure) {
  zip_error_t error;
  zip_error_init(&error);
#ifdef Q_OS_WIN
  // Offset 0 and length -1 take the whole file; on Windows the UTF-16 path is handed over as it
  // is, with no conversion to a narrow encoding.
  zip_source_t *source = zip_source_win32w_create(
      reinterpret_cast<const wchar_t *>(path.utf16()), 0, -1, &error);
#else
  zip_source_t *source = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error);
#endif
  zip_error_fini(&error);
  if (source == nullptr) {
    *failure = ReadFailure::CannotRead;
    return nullptr;
  }
  return openSource(source, limits, failure);
}

std::unique_ptr<ZipArchive> ZipArchive::openData(const QByteArray &data, const ReadLimits &limits,
                                                 ReadFailure *failure) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *source = zip_source_buffer_create(data.constData(),
                                                  static_cast<zip_uint64_t>(data.size()), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) {
    *failure = ReadFailure::TooLarge;
    return nullptr;
  }
  std::unique_ptr<ZipArchive> archive = openSource(source, limits, failure);
  if (archive) archive->m_data = data;  // keeps the bytes the source points into
  return archive;
}

qint64 ZipArchive::find(const QString &name) const {
  // A name that is not found gives -1, which open() then reports as Damaged.
  return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
}

bool ZipArchive::isEncrypted(qint64 index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // An entry that cannot be stat'ed is not called encrypted, which leaves zip_fopen_index to
  // report the real failure.
  if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return false;
  return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
}

std::unique_ptr<ZipEntryDevice> ZipArchive::open(qint64 index, ReadFailure *failure) {
  if (index < 0) {
    *failure = ReadFailure::Damaged;
    return nullptr;
  }
  if (isEncrypted(index)) {
    *failure = ReadFailure::Encrypted;
    return nullptr;
  }
  zip_file_t *file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    *failure = failureOf(zip_error_code_zip(zip_get_error(m_zip)));
    return nullptr;
  }
  *failure = ReadFailure::None;
  // The device keeps a pointer to m_budget, so it must not outlive this archive.
  return std::make_unique<ZipEntryDevice>(file, m_limits.maxEntryBytes, &m_budget);
}

std::unique_ptr<ZipEntryDevice> ZipArchive::open(const QString &name, ReadFailure *failure) {
  return open(find(name), failure);
}

QByteArray ZipArchive::readSmall(const QString &name, qint64 maxBytes, ReadFailure *failure) {
  std::unique_ptr<ZipEntryDevice> device = open(name, failure);
  if (!device) return {};
  QByteArray data;
  char buffer[16384];
  for (;;) {
    const qint64 got = device->read(buffer, sizeof buffer);
    if (got == 0) break;
    // A negative read after the device passed its limit is TooLarge, and so is a positive read
    // that would take data past maxBytes; any other negative read is Damaged. For example, with
    // maxBytes 1000 a first read of 4096 bytes gives TooLarge at once.
    if (got < 0 || data.size() + got > maxBytes) {
      *failure = device->limitExceeded() || got > 0 ? ReadFailure::TooLarge : ReadFailure::Damaged;
      return {};
    }
    data.append(buffer, got);
  }
  // A read error the device recorded is checked again after the loop, so it is never taken for a
  // clean end of the entry.
  if (device->readFailed()) {
    *failure = ReadFailure::Damaged;
    return {};
  }
  return data;
}

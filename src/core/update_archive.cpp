/*
 * Unpacks an update zip into a folder in two passes. First extract walks the whole directory: it
 * refuses bad names (entryNameProblem), Unix links and sizes beyond the limits, and builds a list
 * of Planned entries. Only then does it create the target and write each entry. writeEntry streams
 * one file entry through libzip into a newly created file, checking the canonical path of its
 * parent folder and that the bytes read match the size the directory stated. Each write path is
 * checked against the canonical target before anything is written there.
 */
#include "core/update_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <zip.h>

namespace UpdateArchive {
namespace {
// Size of the read buffer used for each entry, 256 KiB.
constexpr qint64 kChunk = 256 * 1024;
// Unix file types in the high half of a zip entry's external attributes.
constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kTypeLink = 0120000;

struct ArchiveCloser {
  void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// One entry checked in the first pass and written in the second; size is the uncompressed size
// from the directory, and writeEntry holds the bytes it reads to that size.
struct Planned {
  zip_uint64_t index;
  QString name;
  bool folder;
  qint64 size;
  std::optional<std::filesystem::perms> mode;  // from a Unix archive
};

QString libzipError(zip_t *archive) { return QString::fromUtf8(zip_strerror(archive)); }

// Whether `path` lies inside the folder `root` (both absolute and clean).
bool isInside(const QString &path, const QString &root) {
  // Appending '/' keeps a sibling such as "/out/rel2" from passing for "/out/rel", and the root
  // itself does not count as inside it.
  return path.startsWith(root + QLatin1Char('/'));
}

std::optional<QString> writeEntry(zip_t *archive, const Planned &entry, const QString &path,
                                  const QString &canonicalTarget) {
  const QString parent = QFileInfo(path).path();
  if (!QDir().mkpath(parent)) return QStringLiteral("cannot create the folder %1").arg(parent);
  // A folder planted as a link to elsewhere must not carry the file out.
  if (!isInside(QFileInfo(parent).canonicalFilePath() + QStringLiteral("/x"), canonicalTarget))
    return QStringLiteral("%1 leads outside the unpacking folder").arg(entry.name);
  // Replace, never write through: an existing link is removed, not followed.
  if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
    // Anything at this path that QFileInfo sees as a folder is refused; otherwise the old file or
    // link is deleted, so the new file is created in its place.
    if (QFileInfo(path).isDir()) return QStringLiteral("%1 is a folder").arg(path);
    if (!QFile::remove(path)) return QStringLiteral("cannot replace %1").arg(path);
  }
  QFile out(path);
  // NewOnly makes the open fail if something reappeared at the path after the removal, so the
  // write never goes through an existing file.
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return QStringLiteral("cannot create %1: %2").arg(path, out.errorString());

  const Entry in(zip_fopen_index(archive, entry.index, 0));
  if (!in) return QStringLiteral("cannot read %1: %2").arg(entry.name, libzipError(archive));
  // Uninitialized skips zero-filling, since zip_fread fills every byte that is then written.
  QByteArray buffer(kChunk, Qt::Uninitialized);
  qint64 total = 0;
  while (true) {
    const zip_int64_t read = zip_fread(in.get(), buffer.data(), kChunk);
    if (read < 0)
      return QStringLiteral("cannot unpack %1: %2")
          .arg(entry.name, QString::fromUtf8(zip_file_strerror(in.get())));
    if (read == 0) break;
    total += read;
    // The directory's size was checked against the limits; more is a lie.
    if (total > entry.size)
      return QStringLiteral("%1 holds more than its stated size").arg(entry.name);
    if (out.write(buffer.constData(), read) != read)
      return QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
  }
  // A shorter stream is refused as well, so a truncated entry does not leave a file that looks
  // complete.
  if (total != entry.size) return QStringLiteral("%1 is shorter than stated").arg(entry.name);
  if (!out.flush()) return QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
  out.close();
  // mode is set only for file entries from a Unix archive that carry some permission bits; any
  // other file keeps the permissions it was created with.
  if (entry.mode) {
    std::error_code ignored;  // permissions are kept where the file system has them
    std::filesystem::permissions(path.toStdU16String(), *entry.mode, ignored);
  }
  return std::nullopt;
}
}  // namespace

// The control-character test covers U+0000 to U+001F and DEL, which includes NUL and line breaks.
std::optional<QString> entryNameProblem(const QString &name) {
  if (name.isEmpty()) return QStringLiteral("an entry has no name");
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      return QStringLiteral("the entry name \"%1\" holds a control character").arg(name);
  }
  if (name.startsWith(QLatin1Char('/')))
    return QStringLiteral("the entry name \"%1\" is absolute").arg(name);
  if (name.contains(QLatin1Char('\\')))
    return QStringLiteral("the entry name \"%1\" holds a backslash").arg(name);
  if (name.contains(QLatin1Char(':')))
    return QStringLiteral("the entry name \"%1\" holds a colon").arg(name);
  QStringList segments = name.split(QLatin1Char('/'));
  // Example: "Release/bin/" splits into "Release", "bin" and a trailing "", and only that last
  // empty string is dropped; "Release//bin" still fails on its empty middle segment.
  if (name.endsWith(QLatin1Char('/'))) segments.removeLast();  // a folder entry
  for (const QString &segment : segments) {
    if (segment == QLatin1String(".."))
      return QStringLiteral("the entry name \"%1\" climbs out with \"..\"").arg(name);
    if (segment.isEmpty() || segment == QLatin1String("."))
      return QStringLiteral("the entry name \"%1\" has an empty or \".\" segment").arg(name);
  }
  // The first segment must equal releaseFolder exactly, case included, so "release/x" or a bare
  // "x" is refused.
  if (segments.first() != releaseFolder)
    return QStringLiteral("the entry \"%1\" lies outside the folder %2/").arg(name, releaseFolder);
  return std::nullopt;
}

std::optional<QString> extract(const QString &archivePath, const QString &target,
                               const QString &requiredFile, const Limits &limits) {
  int openError = 0;
  const Archive archive(
      zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
  if (!archive) {
    zip_error_t error;
    // zip_open reports only an error code, so an error structure is built from that code to get a
    // readable message.
    zip_error_init_with_code(&error, openError);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return QStringLiteral("%1 is not a readable zip archive: %2").arg(archivePath, text);
  }

  // Check everything before writing anything.
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return QStringLiteral("cannot read the archive's directory");
  if (count > limits.maxEntries)
    return QStringLiteral("the archive has %1 entries, more than %2").arg(count).arg(limits.maxEntries);
  QList<Planned> plan;
  plan.reserve(count);
  qint64 totalBytes = 0;
  bool hasRequired = false;
  for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
        !(stat.valid & ZIP_STAT_SIZE))
      return QStringLiteral("cannot read entry %1: %2").arg(i).arg(libzipError(archive.get()));
    // A directory size beyond qint64's range turns negative in this conversion and is then caught
    // by the size < 0 test below.
    Planned entry{i, QString::fromUtf8(stat.name), false, qint64(stat.size), std::nullopt};
    if (const auto problem = entryNameProblem(entry.name)) return problem;
    entry.folder = entry.name.endsWith(QLatin1Char('/'));

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The link and permission checks apply only to entries made on Unix; attributes from other
    // systems are ignored.
    if (zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      // The Unix mode sits in the high 16 bits. A link with mode 0120777 gives 0120000 after
      // kTypeMask and is refused. For a file, 04755 keeps 0755, and 0444 becomes 0644 once owner
      // read and write are added.
      const zip_uint32_t mode = attributes >> 16;
      if ((mode & kTypeMask) == kTypeLink)
        return QStringLiteral("the entry \"%1\" is a link").arg(entry.name);
      // Read, write and execute bits only: no set-id or sticky bits from outside.
      if (!entry.folder && (mode & 0777) != 0)
        entry.mode = std::filesystem::perms(mode & 0755) | std::filesystem::perms::owner_read |
                     std::filesystem::perms::owner_write;
    }
    if (entry.size < 0 || entry.size > limits.maxEntryBytes)
      return QStringLiteral("the entry \"%1\" unpacks to more than %2 bytes")
          .arg(entry.name)
          .arg(limits.maxEntryBytes);
    // Each entry is at most maxEntryBytes and the sum is checked after every addition, so the
    // running total cannot grow without bound.
    totalBytes += entry.size;
    if (totalBytes > limits.maxTotalBytes)
      return QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.maxTotalBytes);
    // A folder entry with the required name does not count; the required path must be a file
    // entry.
    if (entry.name == requiredFile) hasRequired = !entry.folder;
    plan.append(entry);
  }
  if (!hasRequired) return QStringLiteral("the archive holds no %1").arg(requiredFile);

  // The target is created first because canonicalFilePath gives an empty string for a path that
  // does not exist.
  if (!QDir().mkpath(target)) return QStringLiteral("cannot create the folder %1").arg(target);
  const QString canonicalTarget = QFileInfo(target).canonicalFilePath();
  if (canonicalTarget.isEmpty()) return QStringLiteral("cannot resolve the folder %1").arg(target);
  for (const Planned &entry : plan) {
    // cleanPath folds the joined path, and isInside then confirms that the result still lies under
    // the canonical target.
    const QString path = QDir::cleanPath(canonicalTarget + QLatin1Char('/') + entry.name);
    if (!isInside(path, canonicalTarget))
      return QStringLiteral("the entry \"%1\" lands outside %2").arg(entry.name, target);
    if (entry.folder) {
      if (!QDir().mkpath(path)) return QStringLiteral("cannot create the folder %1").arg(path);
      continue;
    }
    // Entries are written in directory order; the first failure stops the unpacking and leaves the
    // files already written in place.
    if (const auto problem = writeEntry(archive.get(), entry, path, canonicalTarget)) return problem;
  }
  return std::nullopt;
}
}  // namespace UpdateArchive

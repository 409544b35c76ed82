#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Unpacking an update archive that came from the network: every entry must
// lie inside the release folder, and what is unpacked is bounded.
namespace UpdateArchive {
// The folder every entry lies in.
inline const QString releaseFolder = QStringLiteral("Release");

struct Limits {
  qint64 maxTotalBytes = qint64(2) << 30;  // all entries decompressed
  qint64 maxEntryBytes = qint64(1) << 30;  // one entry decompressed
  qint64 maxEntries = 100000;
};

// Why an entry called `name` may not be unpacked, nothing when it may: it
// must be a relative path inside "Release/" with no "." or ".." segment, no
// empty segment, no drive or stream colon, no backslash and no control
// character.
std::optional<QString> entryNameProblem(const QString &name);

// Unpacks the zip file `archivePath` into the folder `target` (created when
// missing): folder entries become folders, file entries files (with their
// parents; an existing file is replaced, never written through). The whole
// archive is checked before anything is written: it is refused when an
// entry's name fails entryNameProblem, an entry is a link, the archive
// exceeds `limits`, or it lacks `requiredFile` (a path inside it, such as
// "Release/brisolde"). A file that cannot be written fails the unpacking;
// what was written stays. Nothing when all went well, otherwise why not.
std::optional<QString> extract(const QString &archivePath, const QString &target,
                               const QString &requiredFile, const Limits &limits = {});
}  // namespace UpdateArchive

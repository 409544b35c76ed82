/*
 * Builds a zip file with libzip from a list of entries. Any file already at the path is removed
 * and a new archive is opened exclusively. Each entry is added either as a folder or as a file
 * from an in-memory copy, optionally with Unix mode bits, and zip_close writes everything. Any
 * libzip failure discards the archive and reports the step together with libzip's message.
 */
#include "zip_builder.h"

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <zip.h>

bool writeZip(const QString &path, const QList<ZipEntry> &entries, QString *error) {
  // Needed because ZIP_EXCL makes zip_open refuse an existing file.
  QFile::remove(path);
  int code = 0;
  zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!archive) {
    if (error) *error = QStringLiteral("zip_open failed with %1").arg(code);
    return false;
  }
  // zip_discard frees the archive without writing anything.
  const auto fail = [&](const QString &what) {
    if (error) *error = what + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive));
    zip_discard(archive);
    return false;
  };
  for (const ZipEntry &entry : entries) {
    const QByteArray name = entry.name.toUtf8();
    zip_int64_t index = -1;
    if (entry.name.endsWith(QLatin1Char('/'))) {
      index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip keeps the buffer until the archive is written: give it a copy it frees.
      void *copy = malloc(size_t(entry.content.size()) + 1);
      memcpy(copy, entry.content.constData(), size_t(entry.content.size()));
      // The final 1 hands the copy to libzip to free.
      zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(entry.content.size()), 1);
      if (!source) return fail(QStringLiteral("zip_source_buffer"));
      // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry.
      index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      // A failed add leaves the source unowned, so it is freed here.
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) return fail(QStringLiteral("adding ") + entry.name);
    // The mode goes into the upper 16 bits of the external attributes. For example, 0100755 (a
    // regular rwxr-xr-x file) becomes 0x81ED0000.
    if (entry.unixMode &&
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(*entry.unixMode) << 16) != 0)
      return fail(QStringLiteral("setting the mode of ") + entry.name);
  }
  if (zip_close(archive) != 0) return fail(QStringLiteral("zip_close"));
  return true;
}

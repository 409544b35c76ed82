/*
 * Builds, on the first call and thread-safely as a function-local static, the single FileFormats
 * table binding workbooks, update signatures and archive extraction to their implementations.
 */
#include "formats/file_formats_table.h"

#include "core/file_formats.h"

const FileFormats &fileFormatsTable() {
  static const FileFormats table{
      [](const QString &path, std::optional<int> sheet) {
        return importProtocolNumbers(path, sheet);
      },
      &writeProtocolNumbersWorkbook,
      &UpdateSignature::verifyFile,
      [](const QString &archivePath, const QString &target, const QString &requiredFile) {
        return UpdateArchive::extract(archivePath, target, requiredFile);
      },
  };
  return table;
}

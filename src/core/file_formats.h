#pragma once

#include "core/spreadsheet/protocol_number_import.h"
#include "core/spreadsheet/protocol_numbers_export.h"
#include "core/update_archive.h"
#include "core/update_signature.h"

#include <QString>
#include <mutex>
#include <optional>

// What needs libzip or libsodium: reading and writing workbooks, and checking
// and unpacking an update archive. The program calls it through this table,
// which it loads from the module corvane_formats beside the executable when
// first needed, so that starting the program maps neither library. Tests,
// tools and the bench link the formats in (src/formats), which provides the
// table.
struct FileFormats {
  ProtocolNumberImport (*importProtocolNumbers)(const QString &path, std::optional<int> sheet);
  ExportResult (*writeProtocolNumbersWorkbook)(const QList<ExportRow> &rows, const QString &folder,
                                               const QString &fileName);
  std::optional<QString> (*verifyUpdateSignature)(const QString &archivePath,
                                                  const QByteArray &signature,
                                                  const QString &publicKeyHex);
  std::optional<QString> (*extractUpdateArchive)(const QString &archivePath, const QString &target,
                                                 const QString &requiredFile);
};

namespace FileFormatsModule {
// The module's base name: QLibrary makes it libcorvane_formats.so or
// corvane_formats.dll.
inline constexpr const char *moduleName = "corvane_formats";
// The function the module exports, giving its table.
inline constexpr const char *entryPoint = "corvaneFileFormats";
}  // namespace FileFormatsModule

// Loads the module from one folder, once: the first call of table() tries,
// later calls give what it found. May be used from any thread.
class FileFormatsLoader {
 public:
  // `moduleDirectory` empty: the executable's folder.
  explicit FileFormatsLoader(QString moduleDirectory = {});
  FileFormatsLoader(const FileFormatsLoader &) = delete;
  FileFormatsLoader &operator=(const FileFormatsLoader &) = delete;

  // The module's table; null when it cannot be loaded, with the reason in *error.
  const FileFormats *table(QString *error = nullptr);

 private:
  QString m_directory;
  std::once_flag m_once;
  const FileFormats *m_table = nullptr;
  QString m_error;
};

// The table: the one provided in the process, otherwise the module's from
// the executable's folder, loaded on the first call. May be called from any
// thread. Null when the module cannot be loaded, with the reason in *error.
const FileFormats *fileFormats(QString *error = nullptr);

// Makes `table` the one fileFormats() gives, for programs that link the
// formats in.
void provideFileFormats(const FileFormats *table);

// The calls of the program, through the table. When the module cannot be
// loaded, the import is refused, the export fails, and the signature check
// and the unpacking fail, each saying so.
namespace Formats {
ProtocolNumberImport importProtocolNumbers(const QString &path, std::optional<int> sheet);
ExportResult writeProtocolNumbersWorkbook(const QList<ExportRow> &rows, const QString &folder,
                                          const QString &fileName);
std::optional<QString> verifyUpdateSignature(const QString &archivePath,
                                             const QByteArray &signature,
                                             const QString &publicKeyHex);
std::optional<QString> extractUpdateArchive(const QString &archivePath, const QString &target,
                                            const QString &requiredFile);
}  // namespace Formats

/*
 * Finds the table of format functions and routes the program's workbook and update-archive calls
 * through it. fileFormats prefers a table stored by provideFileFormats; otherwise it asks a
 * function-local FileFormatsLoader, which resolves the module's entry point once and caches either
 * the table or the failure text. The Formats wrappers turn a missing table into a refused import
 * or a failed export carrying a fixed message. For the signature check and the unpacking, the
 * loader's own error text becomes the failure.
 */
#include "core/file_formats.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QtDebug>
#include <atomic>

namespace {
// Atomic, so a table provided on one thread is seen by fileFormats on any other; null means none
// was provided.
constinit std::atomic<const FileFormats *> providedTable{nullptr};
}  // namespace

FileFormatsLoader::FileFormatsLoader(QString moduleDirectory)
    : m_directory(std::move(moduleDirectory)) {}

const FileFormats *FileFormatsLoader::table(QString *error) {
  // call_once makes concurrent first callers wait for a single load attempt; a failure is cached
  // as well, so the module is never retried.
  std::call_once(m_once, [this] {
    using Entry = const FileFormats *(*)();
    const QString directory =
        m_directory.isEmpty() ? QCoreApplication::applicationDirPath() : m_directory;
    // Never unloaded: the table and the code it points at stay for the life
    // of the program.
    QLibrary library(QDir(directory).filePath(QString::fromLatin1(FileFormatsModule::moduleName)));
    if (const auto entry = reinterpret_cast<Entry>(library.resolve(FileFormatsModule::entryPoint)))
      m_table = entry();
    if (!m_table) {
      m_error = QStringLiteral("cannot load the file formats module: ") + library.errorString();
      qWarning().noquote() << m_error;
    }
  });
  // The error is written only when there is no table; on success the caller's string is left
  // untouched.
  if (!m_table && error) *error = m_error;
  return m_table;
}

const FileFormats *fileFormats(QString *error) {
  // A provided table always wins, even when the module was loaded earlier.
  if (const FileFormats *table = providedTable.load()) return table;
  // Built on first need with an empty directory, which means the executable's folder.
  static FileFormatsLoader programModule;
  return programModule.table(error);
}

void provideFileFormats(const FileFormats *table) { providedTable.store(table); }

namespace {
// What a clerk is told when the installation lacks the module.
const QString kMissingModule = QStringLiteral(
    "Λείπει ένα αρχείο του προγράμματος (corvane_formats). Εγκαταστήστε ξανά το πρόγραμμα.");
}  // namespace

ProtocolNumberImport Formats::importProtocolNumbers(const QString &path, std::optional<int> sheet) {
  if (const FileFormats *formats = fileFormats())
    return formats->importProtocolNumbers(path, sheet);
  ProtocolNumberImport refused;
  refused.status = ProtocolNumberImport::Status::Refused;
  refused.error = kMissingModule;
  return refused;
}

ExportResult Formats::writeProtocolNumbersWorkbook(const QList<ExportRow> &rows,
                                                   const QString &folder, const QString &fileName) {
  if (const FileFormats *formats = fileFormats())
    return formats->writeProtocolNumbersWorkbook(rows, folder, fileName);
  ExportResult failed;
  failed.error = kMissingModule;
  return failed;
}

std::optional<QString> Formats::verifyUpdateSignature(const QString &archivePath,
                                                      const QByteArray &signature,
                                                      const QString &publicKeyHex) {
  QString error;
  if (const FileFormats *formats = fileFormats(&error))
    return formats->verifyUpdateSignature(archivePath, signature, publicKeyHex);
  // The loader's message itself is the failure text here, unlike import and export, which give the
  // fixed message.
  return error;
}

std::optional<QString> Formats::extractUpdateArchive(const QString &archivePath,
                                                     const QString &target,
                                                     const QString &requiredFile) {
  QString error;
  if (const FileFormats *formats = fileFormats(&error))
    return formats->extractUpdateArchive(archivePath, target, requiredFile);
  return error;
}

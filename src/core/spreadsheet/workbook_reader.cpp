/*
 * Opens a file or in-memory bytes as a workbook, choosing the path from the first 8 bytes: zip,
 * compound file or anything else. A compound file is scanned for the encrypted-package stream name
 * to tell Encrypted from NotWorkbook. A zip is opened through ZipArchive, and openArchive then
 * picks ods or xlsx by the entries it holds. That choice sets one of m_ods and m_xlsx, and every
 * later call is passed to whichever of them was set. xlsx sheet names are known as soon as the
 * file is opened, while ods names are learned only by reading content.xml.
 */
#include "core/spreadsheet/workbook_reader.h"

#include "core/spreadsheet/ods_reader.h"
#include "core/spreadsheet/xlsx_reader.h"
#include "core/spreadsheet/zip_archive.h"

#include <QBuffer>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kCompoundFileSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// The stream an encrypted xlsx keeps inside its compound file, as its
// directory names it (UTF-16LE).
const QByteArray kEncryptedPackage = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);

enum class Signature { Zip, CompoundFile, Other };

Signature signatureOf(const QByteArray &head) {
  if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) return Signature::Zip;
  if (head.startsWith(kCompoundFileSignature)) return Signature::CompoundFile;
  return Signature::Other;
}

// An encrypted xlsx is a compound file holding an encrypted package; any other
// compound file is an old binary workbook (or no workbook at all).
ReadFailure compoundFileFailure(QIODevice &device) {
  // The window keeps the last kEncryptedPackage.size() bytes of the previous chunk in front of the
  // new one, so a name split across two 1 MiB reads is still found. For example, 10 bytes at the
  // end of one chunk and 22 at the start of the next are found together.
  QByteArray window;
  while (!device.atEnd()) {
    const QByteArray chunk = device.read(1 << 20);
    // An empty read ends the scan, whether from an error or from the end, and the file is then
    // reported as NotWorkbook.
    if (chunk.isEmpty()) break;
    window = window.right(kEncryptedPackage.size()) + chunk;
    if (window.contains(kEncryptedPackage)) return ReadFailure::Encrypted;
  }
  return ReadFailure::NotWorkbook;
}

}  // namespace

WorkbookReader::~WorkbookReader() = default;

std::unique_ptr<WorkbookReader> WorkbookReader::openArchive(std::unique_ptr<ZipArchive> archive,
                                                            const ReadLimits &limits,
                                                            ReadFailure *failure) {
  // With a null archive, `failure` is left as ZipArchive or the caller set it.
  if (!archive) return nullptr;
  std::unique_ptr<WorkbookReader> reader(new WorkbookReader);
  // An OpenDocument file names its kind in its first entry, "mimetype".
  if (archive->contains(u"mimetype"_s)) {
    const QByteArray mimetype = archive->readSmall(u"mimetype"_s, 256, failure);
    // `failure` must hold None on entry, or a value left over from before would be taken as a
    // failed read.
    if (*failure != ReadFailure::None) return nullptr;
    // This is a prefix match, so longer spreadsheet mimetypes such as a template's are accepted.
    // It must come before the generic OpenDocument test below, which would otherwise refuse every
    // ods as NotWorkbook.
    if (mimetype.startsWith("application/vnd.oasis.opendocument.spreadsheet")) {
      reader->m_ods = OdsReader::open(std::move(archive), limits, failure);
      return reader->m_ods ? std::move(reader) : nullptr;
    }
    if (mimetype.startsWith("application/vnd.oasis.opendocument")) {
      *failure = ReadFailure::NotWorkbook;
      return nullptr;
    }
  }
  // This branch is reached when there is no "mimetype" entry or when its value is not an
  // OpenDocument kind at all.
  if (archive->contains(u"content.xml"_s) && archive->contains(u"META-INF/manifest.xml"_s)) {
    reader->m_ods = OdsReader::open(std::move(archive), limits, failure);
    return reader->m_ods ? std::move(reader) : nullptr;
  }
  // Any one of these parts is enough to try xlsx; XlsxReader::open decides the rest and sets
  // `failure` itself.
  if (archive->contains(u"[Content_Types].xml"_s) || archive->contains(u"_rels/.rels"_s) ||
      archive->contains(u"xl/workbook.xml"_s)) {
    reader->m_xlsx = XlsxReader::open(std::move(archive), limits, failure);
    return reader->m_xlsx ? std::move(reader) : nullptr;
  }
  *failure = ReadFailure::NotWorkbook;
  return nullptr;
}

std::unique_ptr<WorkbookReader> WorkbookReader::openFile(const QString &path,
                                                         const ReadLimits &limits,
                                                         ReadFailure *failure) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *failure = ReadFailure::CannotRead;
    return nullptr;
  }
  // The size is checked before the signature, so an oversized compound file is never scanned.
  if (file.size() > limits.maxFileBytes) {
    *failure = ReadFailure::TooLarge;
    return nullptr;
  }
  // A file shorter than 8 bytes gives Signature::Other; the file's error state then tells a failed
  // read from a file that is simply not a workbook.
  const QByteArray head = file.read(8);
  switch (signatureOf(head)) {
    case Signature::Zip:
      break;
    case Signature::CompoundFile:
      *failure = compoundFileFailure(file);
      return nullptr;
    case Signature::Other:
      *failure = file.error() != QFileDevice::NoError ? ReadFailure::CannotRead
                                                      : ReadFailure::NotWorkbook;
      return nullptr;
  }
  // The file is closed here because ZipArchive reopens it by path.
  file.close();
  std::unique_ptr<ZipArchive> archive = ZipArchive::openFile(path, limits, failure);
  // It starts like a zip, so a zip that cannot be opened is a broken one (a cut download, say).
  if (!archive && *failure == ReadFailure::NotWorkbook) *failure = ReadFailure::Damaged;
  return openArchive(std::move(archive), limits, failure);
}

std::unique_ptr<WorkbookReader> WorkbookReader::openData(const QByteArray &data,
                                                         const ReadLimits &limits,
                                                         ReadFailure *failure) {
  if (data.size() > limits.maxFileBytes) {
    *failure = ReadFailure::TooLarge;
    return nullptr;
  }
  switch (signatureOf(data.left(8))) {
    case Signature::Zip:
      break;
    case Signature::CompoundFile: {
      // QBuffer needs a non-const QByteArray, hence the local copy.
      QByteArray copy = data;
      QBuffer buffer(&copy);
      buffer.open(QIODevice::ReadOnly);
      *failure = compoundFileFailure(buffer);
      return nullptr;
    }
    case Signature::Other:
      *failure = ReadFailure::NotWorkbook;
      return nullptr;
  }
  std::unique_ptr<ZipArchive> archive = ZipArchive::openData(data, limits, failure);
  if (!archive && *failure == ReadFailure::NotWorkbook) *failure = ReadFailure::Damaged;
  return openArchive(std::move(archive), limits, failure);
}

// A nullopt for ods means the names are not known yet, which is kept apart from an xlsx that truly
// has no sheets.
std::optional<QStringList> WorkbookReader::knownSheetNames() const {
  if (m_xlsx) return m_xlsx->sheetNames();
  return std::nullopt;
}

ReadFailure WorkbookReader::sheetNames(QStringList *names) {
  names->clear();
  if (m_xlsx) {
    *names = m_xlsx->sheetNames();
    return names->isEmpty() ? ReadFailure::NoSheet : ReadFailure::None;
  }
  // For ods, the names are learned by a names-only pass: index -1, no columns and no sink.
  return m_ods->readSheet(-1, 0, {}, names);
}

ReadFailure WorkbookReader::readSheet(int index, int columns, const RowSink &sink,
                                      QStringList *names, const TextWanted &textWanted) {
  // Negative indexes are refused here, so -1 never reaches OdsReader's names-only mode through
  // this method.
  if (index < 0) return ReadFailure::NoSuchSheet;
  if (m_xlsx) {
    if (names) *names = m_xlsx->sheetNames();
    if (m_xlsx->sheetNames().isEmpty()) return ReadFailure::NoSheet;
    return m_xlsx->readSheet(index, columns, sink, textWanted);
  }
  if (names) names->clear();
  return m_ods->readSheet(index, columns, sink, names, textWanted);
}

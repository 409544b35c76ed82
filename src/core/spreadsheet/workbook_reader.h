#pragma once

#include "core/spreadsheet/cell.h"
#include "core/spreadsheet/read_failure.h"
#include "core/spreadsheet/read_limits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class OdsReader;
class XlsxReader;
class ZipArchive;

// Opens an xlsx or ods workbook, telling the two apart by their content
// (never by the file name), and streams the rows of its sheets.
class WorkbookReader {
 public:
  enum class Kind { Xlsx, Ods };

  ~WorkbookReader();

  // The reader, or null with `failure` set: CannotRead, NotWorkbook (also a
  // text file or an old binary workbook), Encrypted, Damaged, TooLarge.
  static std::unique_ptr<WorkbookReader> openFile(const QString &path, const ReadLimits &limits,
                                                  ReadFailure *failure);
  static std::unique_ptr<WorkbookReader> openData(const QByteArray &data,
                                                  const ReadLimits &limits, ReadFailure *failure);

  Kind kind() const { return m_xlsx ? Kind::Xlsx : Kind::Ods; }

  // The sheet names when known without reading the sheets (xlsx).
  std::optional<QStringList> knownSheetNames() const;

  // Every sheet's name in the workbook's order (for ods this reads the content).
  ReadFailure sheetNames(QStringList *names);

  // Gives the rows of sheet `index` (first `columns` cells of each) to `sink`.
  // With `names`, also fills in every sheet's name, in the same pass.
  // `textWanted`, when given, may spare the reader the text of rows whose
  // text the sink no longer needs.
  ReadFailure readSheet(int index, int columns, const RowSink &sink, QStringList *names = nullptr,
                        const TextWanted &textWanted = {});

 private:
  WorkbookReader() = default;
  static std::unique_ptr<WorkbookReader> openArchive(std::unique_ptr<ZipArchive> archive,
                                                     const ReadLimits &limits,
                                                     ReadFailure *failure);

  std::unique_ptr<XlsxReader> m_xlsx;
  std::unique_ptr<OdsReader> m_ods;
};

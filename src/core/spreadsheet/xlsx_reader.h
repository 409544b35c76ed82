#pragma once

#include "core/spreadsheet/cell.h"
#include "core/spreadsheet/read_failure.h"
#include "core/spreadsheet/read_limits.h"
#include "core/spreadsheet/zip_archive.h"

#include <QStringList>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Streams the sheets of an xlsx workbook: sheets in the workbook's order
// through its relationships (not by file name), shared and inline strings,
// rich-text runs (without phonetic guides), numbers, booleans, errors,
// formula cells through their cached values, and numbers under a date style
// as dates. Only the shared string table is held in memory (compactly);
// sheets are read row by row.
class XlsxReader {
 public:
  // Reads the workbook's parts list; null with `failure` set when the archive
  // holds no xlsx workbook (NotWorkbook) or a broken one.
  static std::unique_ptr<XlsxReader> open(std::unique_ptr<ZipArchive> archive,
                                          const ReadLimits &limits, ReadFailure *failure);

  const QStringList &sheetNames() const { return m_sheetNames; }

  // Gives the rows of sheet `index` (first `columns` cells of each) to `sink`.
  ReadFailure readSheet(int index, int columns, const RowSink &sink,
                        const TextWanted &textWanted = {});

 private:
  XlsxReader(std::unique_ptr<ZipArchive> archive, const ReadLimits &limits);
  ReadFailure readWorkbook();
  ReadFailure readStyles(const QString &path);
  ReadFailure readSharedStrings(const QString &path);
  std::string_view sharedString(qint64 index) const;

  std::unique_ptr<ZipArchive> m_archive;
  ReadLimits m_limits;
  QStringList m_sheetNames;
  QStringList m_sheetPaths;
  QString m_stylesPath;
  QString m_sharedStringsPath;
  bool m_date1904 = false;
  bool m_stylesRead = false;
  bool m_sharedStringsRead = false;
  std::vector<bool> m_dateStyles;  // per cell format (xf) index
  // The shared strings in UTF-8, one after the other, and where each one ends.
  std::string m_stringPool;
  std::vector<quint32> m_stringEnds;
};

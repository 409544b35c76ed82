#pragma once

#include "core/spreadsheet/cell.h"
#include "core/spreadsheet/read_failure.h"
#include "core/spreadsheet/read_limits.h"
#include "core/spreadsheet/zip_archive.h"

#include <QStringList>
#include <memory>

// Streams the sheets of an ods workbook from its content.xml: runs of
// repeated rows and cells are counted, never expanded (files often end with
// a million repeated empty rows); text in several paragraphs and spans;
// values by office:value-type; covered cells as empty; annotations ignored.
class OdsReader {
 public:
  // Checks the manifest (an encrypted content is refused as Encrypted, a
  // document of another kind as NotWorkbook); null with `failure` set.
  static std::unique_ptr<OdsReader> open(std::unique_ptr<ZipArchive> archive,
                                         const ReadLimits &limits, ReadFailure *failure);

  // Reads content.xml once, giving the rows of sheet `index` (first
  // `columns` cells of each) to `sink`. When `names` is given, reads on to
  // the end and fills it with every sheet's name in order; otherwise stops
  // after the sheet. An index of -1 reads names only.
  // `textWanted` as for WorkbookReader::readSheet.
  ReadFailure readSheet(int index, int columns, const RowSink &sink, QStringList *names,
                        const TextWanted &textWanted = {});

 private:
  OdsReader(std::unique_ptr<ZipArchive> archive, const ReadLimits &limits);
  ReadFailure readManifest();

  std::unique_ptr<ZipArchive> m_archive;
  ReadLimits m_limits;
};

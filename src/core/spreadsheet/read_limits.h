#pragma once

#include <QtGlobal>

// Bounds on what reading one workbook may cost, so that a hostile file is
// refused instead of exhausting memory or time. Sizes of zip entries count
// the bytes actually inflated, not the sizes the archive claims.
struct ReadLimits {
  qint64 maxFileBytes = 256ll << 20;          // size of the file itself
  qint64 maxEntryBytes = 512ll << 20;          // inflated bytes of one zip entry
  qint64 maxTotalBytes = 1024ll << 20;         // inflated bytes of all entries read
  qint64 maxSharedStrings = 4'000'000;         // entries of the shared string table
  qint64 maxSharedStringChars = 32ll << 20;    // characters of the whole table
  qint64 maxCellChars = 1'000'000;             // characters of one cell's text
  int maxXmlDepth = 128;                       // element nesting
  int maxSheets = 10'000;                      // sheets of one workbook
  qint64 maxZipEntries = 100'000;              // entries of the archive
};

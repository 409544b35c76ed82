#pragma once

#include "core/spreadsheet/imported_entry.h"
#include "core/spreadsheet/read_limits.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Reading protocol numbers from an xlsx or ods workbook (told apart by their
// content, never by the file name). Pure functions over a file: no shared
// state, so they may run on any thread (e.g. through QtConcurrent::run) while
// the interface shows its waiting dialog.

// The title of every refusal of a file.
inline constexpr char16_t kImportRefusalTitle[] = u"Αδυναμία εισαγωγής";

// The most rows with a first cell that one import takes.
inline constexpr qint64 kMaxImportedRows = 2000;

struct WorkbookSheets {
  QStringList names;  // in the workbook's order; never empty when ok
  QString error;      // Greek message shown under kImportRefusalTitle; null when ok
  bool ok() const { return error.isNull(); }
};

// The sheet names of the workbook at `path`, or why it cannot be imported
// (unreadable, neither kind, encrypted, damaged, over the limits, no sheet).
WorkbookSheets listWorkbookSheets(const QString &path, const ReadLimits &limits = {});

struct ProtocolNumberImport {
  enum class Status {
    Imported,     // `entries` holds the rows (possibly none)
    Refused,      // `error` is the message to show under kImportRefusalTitle
    ChooseSheet,  // no sheet was given and the workbook has several: `sheetNames`
  };
  Status status = Status::Refused;
  QList<ImportedEntry> entries;  // in the sheet's row order
  QString error;
  QStringList sheetNames;  // the workbook's sheet names, in order (when known)
  qint64 rowsCounted = 0;  // rows whose first cell is not empty, all of them counted
};

// Runs the import rules over one sheet of the workbook at `path`: rows whose
// first cell is empty are skipped; more than kMaxImportedRows rows refuse the
// file with their count; then the first row whose first cell is not a valid
// protocol number, or whose second cell holds something other than text,
// refuses the file quoting that value.
//
// `sheet` is the index into the sheet names. Without it a one-sheet workbook
// is imported at once and a workbook with several sheets gives ChooseSheet
// (ask the user, then call again with the index).
ProtocolNumberImport importProtocolNumbers(const QString &path,
                                           std::optional<int> sheet = std::nullopt,
                                           const ReadLimits &limits = {});

#include "core/spreadsheet/protocol_number_import.h"

using namespace Qt::StringLiterals;

// The reader behind these functions is being built; until it lands every file
// is refused with this message so that callers can already be wired up.
namespace {
QString notYetAvailable() { return u"Η ανάγνωση αρχείων δεν είναι ακόμη διαθέσιμη."_s; }
}  // namespace

WorkbookSheets listWorkbookSheets(const QString &, const ReadLimits &) {
  WorkbookSheets result;
  result.error = notYetAvailable();
  return result;
}

ProtocolNumberImport importProtocolNumbers(const QString &, std::optional<int>,
                                           const ReadLimits &) {
  ProtocolNumberImport result;
  result.error = notYetAvailable();
  return result;
}

#include "core/spreadsheet/protocol_number_import.h"

#include "core/constants.h"
#include "core/spreadsheet/workbook_reader.h"

using namespace Qt::StringLiterals;

namespace {

QString failureMessage(ReadFailure failure) {
  switch (failure) {
    case ReadFailure::None:
      break;
    case ReadFailure::CannotRead:
      return u"Δεν ήταν δυνατή η ανάγνωση του αρχείου."_s;
    case ReadFailure::NotWorkbook:
      return u"Το αρχείο δεν είναι βιβλίο εργασίας xlsx ή ods."_s;
    case ReadFailure::Encrypted:
      return u"Το αρχείο προστατεύεται με κωδικό πρόσβασης. Αποθηκεύστε το χωρίς κωδικό και "
             u"δοκιμάστε ξανά."_s;
    case ReadFailure::Damaged:
      return u"Το αρχείο είναι κατεστραμμένο και δεν μπορεί να διαβαστεί."_s;
    case ReadFailure::TooLarge:
      return u"Το αρχείο είναι υπερβολικά μεγάλο ή σύνθετο για να διαβαστεί."_s;
    case ReadFailure::NoSheet:
      return u"Το αρχείο δεν έχει κανένα φύλλο (sheet)."_s;
    case ReadFailure::NoSuchSheet:
      return u"Το φύλλο που επιλέξατε δεν υπάρχει στο αρχείο."_s;
  }
  return {};
}

QString tooManyRowsMessage(qint64 count) {
  return u"Βρέθηκαν "_s + QString::number(count) +
         u" αριθμοί πρωτοκόλλων.\nΤο μεγίστο πλήθος αριθμών πρωτοκόλλων είναι 2000.\nΜπορείτε να "
         u"χωρίσετε τους αριθμούς πρωτοκόλλων σε αρχεία των 2000 και να προσπαθήσετε ξανά"_s;
}

QString notAcceptedMessage(const QString &value) {
  return u"Η τιμή \""_s + value + u"\" που βρέθηκε στο αρχείο δεν είναι αποδεκτική"_s;
}

ProtocolNumberImport refused(const QString &message) {
  ProtocolNumberImport result;
  result.status = ProtocolNumberImport::Status::Refused;
  result.error = message;
  return result;
}

// Applies the rules row by row: counts every row with a first cell, keeps at
// most kMaxImportedRows entries, and remembers the first row that refuses the
// file. Which message wins is decided at the end, once the count is known.
class ImportRules {
 public:
  bool take(const CellRow &cells, qint64 repeat) {
    const Cell &first = cells.at(0);
    if (first.isEmpty()) return true;
    m_count += repeat;
    if (!m_refusal.isNull()) return true;
    const qint64 room = kMaxImportedRows - m_entries.size();
    if (room <= 0) return true;  // the count alone decides now
    if (!isValidProtocolNumber(first.text)) {
      m_refusal = notAcceptedMessage(first.text);
      return true;
    }
    const Cell &second = cells.at(1);
    if (!second.isEmpty() && second.kind != CellKind::Text) {
      m_refusal = notAcceptedMessage(second.text);
      return true;
    }
    const ImportedEntry entry{first.text, second.isEmpty() ? QString() : second.text};
    for (qint64 i = 0; i < std::min(repeat, room); ++i) m_entries.append(entry);
    return true;
  }

  ProtocolNumberImport result() {
    if (m_count > kMaxImportedRows) return refused(tooManyRowsMessage(m_count));
    if (!m_refusal.isNull()) return refused(m_refusal);
    ProtocolNumberImport result;
    result.status = ProtocolNumberImport::Status::Imported;
    result.entries = std::move(m_entries);
    return result;
  }

  qint64 count() const { return m_count; }

  // Once the entries are full or the file is refused, only the count is left
  // to learn, for which a row's first cell need only be known empty or not.
  bool textWanted() const { return m_refusal.isNull() && m_entries.size() < kMaxImportedRows; }

 private:
  QList<ImportedEntry> m_entries;
  QString m_refusal;
  qint64 m_count = 0;
};

}  // namespace

WorkbookSheets listWorkbookSheets(const QString &path, const ReadLimits &limits) {
  WorkbookSheets result;
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(path, limits, &failure);
  if (reader) failure = reader->sheetNames(&result.names);
  if (failure == ReadFailure::None && result.names.isEmpty()) failure = ReadFailure::NoSheet;
  if (failure != ReadFailure::None) {
    result.names.clear();
    result.error = failureMessage(failure);
  }
  return result;
}

ProtocolNumberImport importProtocolNumbers(const QString &path, std::optional<int> sheet,
                                           const ReadLimits &limits) {
  ReadFailure failure = ReadFailure::None;
  std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(path, limits, &failure);
  if (!reader) return refused(failureMessage(failure));

  // Without a choice, a workbook whose sheets are listed up front (xlsx) is
  // asked about before any sheet is read; an ods learns its sheets while its
  // first one is read, so that one pass serves the usual one-sheet file.
  QStringList names;
  if (const std::optional<QStringList> known = reader->knownSheetNames()) {
    names = *known;
    if (names.isEmpty()) return refused(failureMessage(ReadFailure::NoSheet));
    if (!sheet && names.size() > 1) {
      ProtocolNumberImport result;
      result.status = ProtocolNumberImport::Status::ChooseSheet;
      result.sheetNames = names;
      return result;
    }
  }

  ImportRules rules;
  // Only an ods read without a choice needs the names from this pass.
  QStringList *learnNames = sheet || reader->knownSheetNames() ? nullptr : &names;
  failure = reader->readSheet(
      sheet.value_or(0), 2,
      [&rules](qint64, qint64 repeat, const CellRow &cells) { return rules.take(cells, repeat); },
      learnNames, [&rules] { return rules.textWanted(); });
  if (failure != ReadFailure::None) return refused(failureMessage(failure));
  if (!sheet && names.size() > 1) {
    ProtocolNumberImport result;
    result.status = ProtocolNumberImport::Status::ChooseSheet;
    result.sheetNames = names;
    return result;
  }
  ProtocolNumberImport result = rules.result();
  result.sheetNames = names;
  result.rowsCounted = rules.count();
  return result;
}

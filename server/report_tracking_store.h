#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::server {

class Database;

// One registration of a protocol number by an office on one day. `date` is
// "dd/MM/yyyy"; there is at most one row per protocol number and date.
struct DailyRow {
  std::string protocolNumber;
  std::string username;
  std::string office;
  std::string date;
  std::string notes;
};

// The box of files that goes with a protocol number: one per number.
// `deliveryTo` and `date` ("dd-MM-yyyy") are empty while unset.
struct BoxRow {
  std::string protocolNumber;
  std::string username;
  std::string deliveryFrom;
  std::optional<std::string> deliveryTo;
  std::optional<std::string> date;
  std::string notes;
};

// Who asks: the signed-in user, as the server knows them.
struct Caller {
  std::string username;
  std::string office;
  bool admin = false;
};

enum class SaveOutcome { Added, Updated, Unchanged };

struct SaveCounts {
  std::size_t added = 0;
  std::size_t updated = 0;
  std::size_t unchanged = 0;
  void count(SaveOutcome outcome);
};

// Bounds of what a request may store.
inline constexpr std::size_t kMaxProtocolNumberChars = 32;
inline constexpr std::size_t kMaxNameChars = 100;  // user names and offices
inline constexpr std::size_t kMaxNotesChars = 2000;
inline constexpr std::size_t kMaxRowsPerSend = 100000;

// "dd/MM/yyyy" (daily) or "dd-MM-yyyy" (boxes) of a real calendar day, as
// "yyyy-MM-dd", which sorts by day; nothing for any other text.
std::optional<std::string> sortableDay(const std::string &date, char separator);

// Checks a row against the bounds and the caller's rights and stores it.
// Throws HttpError: 400 with the reason for a malformed row, 403 when the
// caller may not register it, 409 when another office holds that number on
// that day (daily) or that box. `label` names the row in the reasons ("row 3").
SaveOutcome saveDailyRow(Database &database, const Caller &caller, const DailyRow &row,
                         const std::string &label = "row");
SaveOutcome saveBoxRow(Database &database, const Caller &caller, const BoxRow &row,
                       const std::string &label = "row");

// Every row of a list, or none: one transaction, rolled back by the first
// refusal, which propagates.
SaveCounts saveDailyRows(Database &database, const Caller &caller,
                         const std::vector<DailyRow> &rows);
SaveCounts saveBoxRows(Database &database, const Caller &caller, const std::vector<BoxRow> &rows);

// The listings hand each row to a visitor while the query runs, newest
// first unless said otherwise; the row lives only during the call.
using DailyRowVisitor = std::function<void(const DailyRow &)>;
using BoxRowVisitor = std::function<void(const BoxRow &)>;

// Daily rows of the caller's office (administrators: of every office),
// newest day first, the latest registered first within a day.
void listDailyRows(Database &database, const Caller &caller, const DailyRowVisitor &visit);
// Daily rows of every office whose number has no box with a date, newest first.
void listDailyRowsWithoutSentBox(Database &database, const DailyRowVisitor &visit);
// Every daily row of one number, oldest day first.
void dailyHistory(Database &database, const std::string &protocolNumber,
                  const DailyRowVisitor &visit);

// Boxes sent from the caller's office (administrators: every box), the
// latest created first; `pendingOnly` keeps those without a date.
void listBoxRows(Database &database, const Caller &caller, bool pendingOnly,
                 const BoxRowVisitor &visit);
// Every stored state of one number's box, oldest first.
void boxHistory(Database &database, const std::string &protocolNumber,
                const BoxRowVisitor &visit);

}  // namespace corvane::server

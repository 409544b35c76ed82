/*
 * Checks and stores the daily tracking rows and box tracking rows, and lists them to visitors.
 * Each save first validates the text fields, the date and the caller's rights to that user and
 * office. It then inserts, updates or leaves the stored row, reporting which as a `SaveOutcome`.
 * Single saves and whole batches each run inside one `database.transaction` call. Box changes also
 * append a history row. Listings filter by the caller's office unless the caller is an
 * administrator, and they reuse one row object per query.
 */
#include "report_tracking_store.h"

#include <algorithm>
#include <cctype>

#include "database.h"
#include "json_reply.h"

namespace corvane::server {
namespace {

// Characters of a UTF-8 text (the JSON reader has checked the encoding).
std::size_t charCount(const std::string &text) {
  // Counts the bytes that are not UTF-8 continuation bytes (`10xxxxxx`): "é" is C3 A9 and counts
  // as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool hasControlCharacter(const std::string &text) {
  // This covers C0 controls and DEL, tab included.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool isBlank(const std::string &text) {
  // An empty text is blank too, since `all_of` over nothing is true.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

[[noreturn]] void refuse(int status, const std::string &label, const std::string &reason) {
  // The label prefixes the reason, as in "row 3: ...", so a batch error names its row.
  throw HttpError(status, label + ": " + reason);
}

void checkProtocolNumber(const std::string &number, const std::string &label) {
  if (isBlank(number)) refuse(400, label, "\"protocol_number\" is empty.");
  if (charCount(number) > kMaxProtocolNumberChars) {
    refuse(400, label,
           "\"protocol_number\" is longer than " + std::to_string(kMaxProtocolNumberChars) +
               " characters.");
  }
  if (hasControlCharacter(number)) {
    refuse(400, label, "\"protocol_number\" holds a control character.");
  }
}

void checkName(const std::string &value, const char *key, const std::string &label) {
  if (isBlank(value)) refuse(400, label, std::string("\"") + key + "\" is empty.");
  if (charCount(value) > kMaxNameChars) {
    refuse(400, label,
           std::string("\"") + key + "\" is longer than " + std::to_string(kMaxNameChars) +
               " characters.");
  }
}

void checkNotes(const std::string &notes, const std::string &label) {
  if (charCount(notes) > kMaxNotesChars) {
    refuse(400, label,
           "\"notes\" is longer than " + std::to_string(kMaxNotesChars) + " characters.");
  }
}

// Gregorian rule: 1900 is not a leap year, while 2000 and 2024 are.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::optional<std::string> optionalText(const SqlValue &value) {
  // Any value other than text or null throws.
  if (std::holds_alternative<std::nullptr_t>(value)) return std::nullopt;
  if (const auto *text = std::get_if<std::string>(&value)) return *text;
  throw DatabaseError("box column holds neither text nor null");
}

SqlValue nullable(const std::optional<std::string> &value) {
  if (value) return *value;
  return nullptr;
}

// This column order matches the indexes read by `eachDailyRow`; `kBoxColumns` matches those read
// by `eachBoxRow`.
constexpr const char *kDailyColumns = "protocol_number, username, office, date, notes";
constexpr const char *kBoxColumns =
    "protocol_number, username, delivery_from, delivery_to, date, notes";

const std::string &textRef(const SqlRow &row, std::size_t column) {
  // Returns a reference into the row, so callers copy it while the row still exists.
  if (const auto *text = std::get_if<std::string>(&row.at(column))) return *text;
  throw DatabaseError("column " + std::to_string(column) + " is not text");
}

void assignOptional(std::optional<std::string> &target, const SqlValue &value) {
  if (std::holds_alternative<std::nullptr_t>(value)) {
    target.reset();
  } else if (const auto *text = std::get_if<std::string>(&value)) {
    target = *text;
  } else {
    throw DatabaseError("box column holds neither text nor null");
  }
}

// One DailyRow, reused for every row, so a long listing allocates little.
void eachDailyRow(Database &database, const std::string &sql, const std::vector<SqlValue> &params,
                  const DailyRowVisitor &visit) {
  // Fields are overwritten for each row, so a visitor that keeps the reference sees the next row's
  // values.
  DailyRow daily;
  database.forEachRow(sql, params, [&](const SqlRow &row) {
    daily.protocolNumber = textRef(row, 0);
    daily.username = textRef(row, 1);
    daily.office = textRef(row, 2);
    daily.date = textRef(row, 3);
    daily.notes = textRef(row, 4);
    visit(daily);
  });
}

void eachBoxRow(Database &database, const std::string &sql, const std::vector<SqlValue> &params,
                const BoxRowVisitor &visit) {
  BoxRow box;
  database.forEachRow(sql, params, [&](const SqlRow &row) {
    box.protocolNumber = textRef(row, 0);
    box.username = textRef(row, 1);
    box.deliveryFrom = textRef(row, 2);
    // `delivery_to` and `date` may be null; the other columns must be text.
    assignOptional(box.deliveryTo, row.at(3));
    assignOptional(box.date, row.at(4));
    box.notes = textRef(row, 5);
    visit(box);
  });
}

}  // namespace

void SaveCounts::count(SaveOutcome outcome) {
  switch (outcome) {
    case SaveOutcome::Added:
      ++added;
      break;
    case SaveOutcome::Updated:
      ++updated;
      break;
    case SaveOutcome::Unchanged:
      ++unchanged;
      break;
  }
}

// Accepts only `dd<sep>MM<sep>yyyy` days that exist and returns `yyyy-MM-dd`, which sorts as text
// in date order. For example, "29/02/2024" gives "2024-02-29", while "29/02/2023" gives nothing.
std::optional<std::string> sortableDay(const std::string &date, char separator) {
  // Length and separator positions are checked first, so the `substr` and `stoi` calls below see
  // only digits.
  if (date.size() != 10 || date[2] != separator || date[5] != separator) return std::nullopt;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(date[i]))) return std::nullopt;
  }
  const int day = std::stoi(date.substr(0, 2));
  const int month = std::stoi(date.substr(3, 2));
  const int year = std::stoi(date.substr(6, 4));
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Year 0000, month 00 or day 00 are refused.
  if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
  // February gains a day in leap years, so 29/02 passes only then.
  const int lastDay = kDaysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
  if (day > lastDay) return std::nullopt;
  return date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2);
}

namespace {

// Checks and stores one row; the caller holds the transaction.
SaveOutcome storeDailyRow(Database &database, const Caller &caller, const DailyRow &row,
                          const std::string &label) {
  // All checks run before any statement, so a refused row writes nothing.
  checkProtocolNumber(row.protocolNumber, label);
  checkName(row.username, "username", label);
  checkName(row.office, "office", label);
  checkNotes(row.notes, label);
  // The date is stored both as given and as the sortable day used for ordering and for the
  // conflict key.
  const std::optional<std::string> day = sortableDay(row.date, '/');
  if (!day) refuse(400, label, "\"date\" must be a day written dd/MM/yyyy.");
  // Rows are registered in the caller's own name; only administrators may
  // register them for another office.
  if (row.username != caller.username) {
    refuse(403, label, "rows can be registered only under your own user name.");
  }
  if (!caller.admin && row.office != caller.office) {
    refuse(403, label, "rows can be registered only for your own office.");
  }

  {
    // New numbers are the usual case (imports): one statement each.
    if (database.execute(
            "INSERT INTO daily_tracking (protocol_number, username, office, date, day, notes) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (protocol_number, day) DO NOTHING",
            {row.protocolNumber, row.username, row.office, row.date, *day, row.notes}) == 1) {
      // A count of 1 means the insert happened. A conflict on (`protocol_number`, `day`) leaves 0
      // and falls through to the existing row.
      return SaveOutcome::Added;
    }
    const auto existing = database.query(
        "SELECT id, username, office, notes FROM daily_tracking "
        "WHERE protocol_number = ? AND day = ?",
        {row.protocolNumber, *day});
    // A conflict with no matching row is reported as a database error.
    if (existing.empty()) throw DatabaseError("daily row neither inserted nor found");
    const SqlRow &stored = existing.front();
    // A row from another office may be overwritten only by an administrator, who then takes it
    // over with the new username and office.
    if (textAt(stored, 2) != caller.office && !caller.admin) {
      refuse(409, label, "this protocol number is already registered on that day by another office.");
    }
    // The number and day match by the lookup, so only these three fields decide `Unchanged`, which
    // writes nothing.
    if (textAt(stored, 1) == row.username && textAt(stored, 2) == row.office &&
        textAt(stored, 3) == row.notes) {
      return SaveOutcome::Unchanged;
    }
    database.execute("UPDATE daily_tracking SET username = ?, office = ?, notes = ? WHERE id = ?",
                     {row.username, row.office, row.notes, integerAt(stored, 0)});
    return SaveOutcome::Updated;
  }
}

SaveOutcome storeBoxRow(Database &database, const Caller &caller, const BoxRow &row,
                        const std::string &label) {
  // Box dates use `-` as the separator and are checked but stored as given, with no sortable form.
  checkProtocolNumber(row.protocolNumber, label);
  checkName(row.deliveryFrom, "delivery_from", label);
  if (row.deliveryTo) checkName(*row.deliveryTo, "delivery_to", label);
  checkNotes(row.notes, label);
  if (row.date && !sortableDay(*row.date, '-')) {
    refuse(400, label, "\"date\" must be null or a day written dd-MM-yyyy.");
  }
  // The sending office is the box's owner; non-administrators may send only from their own.
  if (!caller.admin && row.deliveryFrom != caller.office) {
    refuse(403, label, "boxes can be sent only from your own office.");
  }

  {
    // A box is looked up by protocol number alone, and the first match is used.
    const auto existing = database.query(
        "SELECT id, delivery_from, delivery_to, date, notes FROM box_tracking "
        "WHERE protocol_number = ?",
        {row.protocolNumber});
    // The history row takes the caller's user name, not the row's `username`, as does the box row
    // itself.
    const auto recordHistory = [&] {
      database.execute(
          "INSERT INTO box_tracking_history "
          "(protocol_number, username, delivery_from, delivery_to, date, notes) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {row.protocolNumber, caller.username, row.deliveryFrom, nullable(row.deliveryTo),
           nullable(row.date), row.notes});
    };
    if (existing.empty()) {
      database.execute(
          "INSERT INTO box_tracking "
          "(protocol_number, username, delivery_from, delivery_to, date, notes) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {row.protocolNumber, caller.username, row.deliveryFrom, nullable(row.deliveryTo),
           nullable(row.date), row.notes});
      // Each add and each change appends one history row; an unchanged box appends none.
      recordHistory();
      return SaveOutcome::Added;
    }
    const SqlRow &stored = existing.front();
    // Ownership is the stored `delivery_from`, checked before any change.
    if (!caller.admin && textAt(stored, 1) != caller.office) {
      refuse(403, label, "this box belongs to another office.");
    }
    // `std::optional` comparison treats a null column and an absent value as equal.
    if (textAt(stored, 1) == row.deliveryFrom && optionalText(stored.at(2)) == row.deliveryTo &&
        optionalText(stored.at(3)) == row.date && textAt(stored, 4) == row.notes) {
      return SaveOutcome::Unchanged;
    }
    database.execute(
        "UPDATE box_tracking SET username = ?, delivery_from = ?, delivery_to = ?, date = ?, "
        "notes = ? WHERE id = ?",
        {caller.username, row.deliveryFrom, nullable(row.deliveryTo), nullable(row.date),
         row.notes, integerAt(stored, 0)});
    recordHistory();
    return SaveOutcome::Updated;
  }
}

}  // namespace

SaveOutcome saveDailyRow(Database &database, const Caller &caller, const DailyRow &row,
                         const std::string &label) {
  // Each single save is its own transaction.
  return database.transaction([&] { return storeDailyRow(database, caller, row, label); });
}

SaveOutcome saveBoxRow(Database &database, const Caller &caller, const BoxRow &row,
                       const std::string &label) {
  return database.transaction([&] { return storeBoxRow(database, caller, row, label); });
}

SaveCounts saveDailyRows(Database &database, const Caller &caller,
                         const std::vector<DailyRow> &rows) {
  // All rows share one transaction. Labels count from 1, so the third row's error reads "row 3:
  // ...".
  return database.transaction([&] {
    SaveCounts counts;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      counts.count(storeDailyRow(database, caller, rows[i], "row " + std::to_string(i + 1)));
    }
    return counts;
  });
}

SaveCounts saveBoxRows(Database &database, const Caller &caller, const std::vector<BoxRow> &rows) {
  return database.transaction([&] {
    SaveCounts counts;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      counts.count(storeBoxRow(database, caller, rows[i], "row " + std::to_string(i + 1)));
    }
    return counts;
  });
}

void listDailyRows(Database &database, const Caller &caller, const DailyRowVisitor &visit) {
  // Administrators list every office. Others see only their own office's rows, newest day first,
  // with ties by descending id.
  if (caller.admin) {
    eachDailyRow(database,
                 std::string("SELECT ") + kDailyColumns +
                     " FROM daily_tracking ORDER BY day DESC, id DESC",
                 {}, visit);
    return;
  }
  eachDailyRow(database,
               std::string("SELECT ") + kDailyColumns +
                   " FROM daily_tracking WHERE office = ? ORDER BY day DESC, id DESC",
               {caller.office}, visit);
}

// Lists daily rows whose protocol number has no box with a date set, across all offices.
void listDailyRowsWithoutSentBox(Database &database, const DailyRowVisitor &visit) {
  eachDailyRow(database,
               std::string("SELECT ") + kDailyColumns +
                   " FROM daily_tracking AS d WHERE NOT EXISTS (SELECT 1 FROM box_tracking AS b "
                   "WHERE b.protocol_number = d.protocol_number AND b.date IS NOT NULL) "
                   "ORDER BY day DESC, id DESC",
               {}, visit);
}

void dailyHistory(Database &database, const std::string &protocolNumber,
                  const DailyRowVisitor &visit) {
  // Oldest day first, giving the number's registrations in order.
  eachDailyRow(database,
               std::string("SELECT ") + kDailyColumns +
                   " FROM daily_tracking WHERE protocol_number = ? ORDER BY day, id",
               {protocolNumber}, visit);
}

void listBoxRows(Database &database, const Caller &caller, bool pendingOnly,
                 const BoxRowVisitor &visit) {
  std::string sql = std::string("SELECT ") + kBoxColumns + " FROM box_tracking";
  std::vector<SqlValue> params;
  std::vector<std::string> conditions;
  if (!caller.admin) {
    conditions.push_back("delivery_from = ?");
    params.push_back(caller.office);
  }
  if (pendingOnly) conditions.push_back("date IS NULL");
  // Conditions are joined with WHERE then AND. A non-administrator asking for pending boxes gets
  // "WHERE delivery_from = ? AND date IS NULL", with one parameter, the office.
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
  }
  sql += " ORDER BY id DESC";
  eachBoxRow(database, sql, params, visit);
}

void boxHistory(Database &database, const std::string &protocolNumber,
                const BoxRowVisitor &visit) {
  // History rows come in insertion order, oldest change first.
  eachBoxRow(database,
             std::string("SELECT ") + kBoxColumns +
                 " FROM box_tracking_history WHERE protocol_number = ? ORDER BY id",
             {protocolNumber}, visit);
}

}  // namespace corvane::server

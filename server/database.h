#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;

namespace corvane::server {

// One value bound to, or read from, an SQL statement. Text travels as UTF-8.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server's one SQLite connection. httplib answers requests from a thread
// pool, so every call takes the connection's lock; the lock is recursive so
// that a transaction body may call execute() and query() freely.
// Values only ever reach SQL through bound parameters.
class Database {
 public:
  // Opens (creating if needed) the file, switches it to WAL mode and brings
  // its tables up to date. Throws DatabaseError.
  explicit Database(const std::filesystem::path &file);
  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;

  // Runs one statement; returns the number of rows it changed.
  int execute(std::string_view sql, const std::vector<SqlValue> &params = {});
  // Runs one statement and returns all its rows, columns in SELECT order.
  std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue> &params = {});
  // Runs one statement and hands each row to onRow while the statement runs
  // (under the connection's lock), so long results need not be held whole.
  void forEachRow(std::string_view sql, const std::vector<SqlValue> &params,
                  const std::function<void(const SqlRow &)> &onRow);

  // Runs body inside BEGIN IMMEDIATE ... COMMIT; an exception rolls back and
  // propagates.
  template <class Body>
  auto transaction(Body &&body) {
    std::lock_guard lock(mutex_);
    execute("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        execute("COMMIT");
      } else {
        auto result = body();
        execute("COMMIT");
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

 private:
  void rollback() noexcept;

  std::recursive_mutex mutex_;
  sqlite3 *connection_ = nullptr;
};

// Typed reads of one column of a row; they throw DatabaseError on a type the
// schema does not allow, which the HTTP layer turns into an internal error.
std::string textAt(const SqlRow &row, std::size_t column);
std::int64_t integerAt(const SqlRow &row, std::size_t column);

}  // namespace corvane::server

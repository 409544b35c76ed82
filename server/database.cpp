#include "database.h"

#include <sqlite3.h>

#include <memory>

#include "schema.h"

namespace corvane::server {
namespace {

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Reads the connection's last error message, so it must be called right after the failing SQLite
// call while the lock is still held.
[[noreturn]] void fail(sqlite3 *connection, std::string_view what) {
  throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(connection));
}

Statement prepare(sqlite3 *connection, std::string_view sql, const std::vector<SqlValue> &params) {
  sqlite3_stmt *raw = nullptr;
  const char *tail = nullptr;
  // The byte length is passed, so sql need not end in a NUL; tail is set to the first byte after
  // the first statement.
  if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, &tail) !=
      SQLITE_OK) {
    fail(connection, "cannot prepare statement");
  }
  // SQLite yields no statement for text that is only blanks or comments; that is treated as an
  // error here.
  if (!raw) throw DatabaseError("empty statement");
  Statement statement(raw, &sqlite3_finalize);
  // A second statement after the first would silently be ignored.
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  // Trailing blanks and semicolons are allowed: "SELECT 1;" passes, while "SELECT 1; DELETE FROM
  // x" throws.
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    throw DatabaseError("one statement per call");
  }
  // Checked before binding, because SQLite leaves an unbound parameter as NULL rather than
  // failing.
  if (static_cast<std::size_t>(sqlite3_bind_parameter_count(raw)) != params.size()) {
    throw DatabaseError("parameter count mismatch");
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] binds to ?1.
    const int index = static_cast<int>(i) + 1;
    const int rc = std::visit(
        [&](const auto &value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(raw, index);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(raw, index, value);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(raw, index, value);
          } else {
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text before the call returns.
            return sqlite3_bind_text64(raw, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
          }
        },
        params[i]);
    if (rc != SQLITE_OK) fail(connection, "cannot bind parameter");
  }
  return statement;
}

SqlValue columnValue(sqlite3_stmt *statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return nullptr;
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    default: {
      // Blobs come back as their bytes, like text.
      const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      // A zero-length blob gives a null pointer, which becomes an empty string.
      return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
    }
  }
}

}  // namespace

Database::Database(const std::filesystem::path &file) {
  const int rc = sqlite3_open_v2(file.c_str(), &connection_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // When opening fails, SQLite may still hand back a handle that holds the error text; without
    // one, only the result code can be described.
    const std::string message = connection_ ? sqlite3_errmsg(connection_) : sqlite3_errstr(rc);
    sqlite3_close(connection_);
    throw DatabaseError("cannot open database " + file.string() + ": " + message);
  }
  try {
    // A command-line add-user may write while the server runs.
    sqlite3_busy_timeout(connection_, 5000);
    const auto mode = query("PRAGMA journal_mode = WAL");
    if (mode.empty() || textAt(mode.front(), 0) != "wal") {
      throw DatabaseError("cannot switch database to WAL mode");
    }
    execute("PRAGMA synchronous = NORMAL");
    execute("PRAGMA foreign_keys = ON");
    applySchema(*this);
  } catch (...) {
    sqlite3_close(connection_);
    throw;
  }
}

Database::~Database() { sqlite3_close(connection_); }

int Database::execute(std::string_view sql, const std::vector<SqlValue> &params) {
  std::lock_guard lock(mutex_);
  Statement statement = prepare(connection_, sql, params);
  int rc;
  // Any rows the statement returns are stepped through and dropped, so execute() also runs
  // statements that yield rows.
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail(connection_, "statement failed");
  return sqlite3_changes(connection_);
}

std::vector<SqlRow> Database::query(std::string_view sql, const std::vector<SqlValue> &params) {
  std::lock_guard lock(mutex_);
  Statement statement = prepare(connection_, sql, params);
  std::vector<SqlRow> rows;
  const int columns = sqlite3_column_count(statement.get());
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    SqlRow row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column) {
      row.push_back(columnValue(statement.get(), column));
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) fail(connection_, "query failed");
  return rows;
}

void Database::forEachRow(std::string_view sql, const std::vector<SqlValue> &params,
                          const std::function<void(const SqlRow &)> &onRow) {
  std::lock_guard lock(mutex_);
  Statement statement = prepare(connection_, sql, params);
  const int columns = sqlite3_column_count(statement.get());
  // One row buffer is reused for every step; onRow must copy whatever it keeps, since the next row
  // overwrites it.
  SqlRow row(static_cast<std::size_t>(columns));
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    for (int column = 0; column < columns; ++column) {
      row[static_cast<std::size_t>(column)] = columnValue(statement.get(), column);
    }
    onRow(row);
  }
  if (rc != SQLITE_DONE) fail(connection_, "query failed");
}

void Database::rollback() noexcept {
  // The lock is already held by transaction(); a failed COMMIT may have
  // rolled back by itself, so this may find no transaction to end.
  if (!sqlite3_get_autocommit(connection_)) {
    sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

std::string textAt(const SqlRow &row, std::size_t column) {
  if (column >= row.size()) throw DatabaseError("no such column");
  // Only a text variant matches; an integer or NULL column throws instead of being converted.
  if (const auto *text = std::get_if<std::string>(&row[column])) return *text;
  throw DatabaseError("column is not text");
}

std::int64_t integerAt(const SqlRow &row, std::size_t column) {
  if (column >= row.size()) throw DatabaseError("no such column");
  if (const auto *number = std::get_if<std::int64_t>(&row[column])) return *number;
  throw DatabaseError("column is not an integer");
}

}  // namespace corvane::server

#include "schema.h"

#include <string>
#include <string_view>
#include <vector>

#include "database.h"

namespace corvane::server {
namespace {

// Each step is applied once, in order, inside one transaction; never edit a
// step that has shipped, append a new one.
const std::vector<std::vector<std::string_view>> kSteps{
    {
        R"sql(CREATE TABLE users (
            username      TEXT PRIMARY KEY NOT NULL,
            name          TEXT NOT NULL,
            surname       TEXT NOT NULL,
            office        TEXT NOT NULL,
            role          TEXT NOT NULL CHECK (role IN ('admin', 'user', 'deleted')),
            password_hash TEXT NOT NULL
        ))sql",
        // Only a hash of each token is kept, so a copy of the file grants no session.
        R"sql(CREATE TABLE tokens (
            token_hash TEXT PRIMARY KEY NOT NULL,
            username   TEXT NOT NULL REFERENCES users (username)
                       ON UPDATE CASCADE ON DELETE CASCADE,
            expires_at INTEGER NOT NULL
        ))sql",
        "CREATE INDEX tokens_by_expiry ON tokens (expires_at)",
    },
    // Report tracking. `day` is `date` rewritten as yyyy-MM-dd, so it sorts.
    {
        R"sql(CREATE TABLE daily_tracking (
            id              INTEGER PRIMARY KEY,
            protocol_number TEXT NOT NULL,
            username        TEXT NOT NULL,
            office          TEXT NOT NULL,
            date            TEXT NOT NULL,
            day             TEXT NOT NULL,
            notes           TEXT NOT NULL,
            UNIQUE (protocol_number, day)
        ))sql",
        "CREATE INDEX daily_tracking_by_day ON daily_tracking (day, id)",
        "CREATE INDEX daily_tracking_by_office ON daily_tracking (office, day, id)",
        R"sql(CREATE TABLE box_tracking (
            id              INTEGER PRIMARY KEY,
            protocol_number TEXT NOT NULL UNIQUE,
            username        TEXT NOT NULL,
            delivery_from   TEXT NOT NULL,
            delivery_to     TEXT,
            date            TEXT,
            notes           TEXT NOT NULL
        ))sql",
        "CREATE INDEX box_tracking_by_office ON box_tracking (delivery_from, id)",
        "CREATE INDEX box_tracking_pending ON box_tracking (delivery_from, id) WHERE date IS NULL",
        R"sql(CREATE TABLE box_tracking_history (
            id              INTEGER PRIMARY KEY,
            protocol_number TEXT NOT NULL,
            username        TEXT NOT NULL,
            delivery_from   TEXT NOT NULL,
            delivery_to     TEXT,
            date            TEXT,
            notes           TEXT NOT NULL
        ))sql",
        "CREATE INDEX box_tracking_history_by_number ON box_tracking_history (protocol_number, id)",
    },
};

}  // namespace

void applySchema(Database &database) {
  database.transaction([&] {
    const auto version = integerAt(database.query("PRAGMA user_version").at(0), 0);
    if (version < 0 || static_cast<std::size_t>(version) > kSteps.size()) {
      throw DatabaseError("database was written by a newer server");
    }
    for (auto step = static_cast<std::size_t>(version); step < kSteps.size(); ++step) {
      for (std::string_view statement : kSteps[step]) database.execute(statement);
    }
    // PRAGMA takes no bound parameters; the value is our own constant.
    database.execute("PRAGMA user_version = " + std::to_string(kSteps.size()));
  });
}

}  // namespace corvane::server

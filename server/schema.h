#pragma once

namespace corvane::server {

class Database;

// Brings the tables of an open database up to the current version, recorded
// in PRAGMA user_version. New tables are added as a new step at the end.
void applySchema(Database &database);

}  // namespace corvane::server

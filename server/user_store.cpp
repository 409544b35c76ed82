#include "user_store.h"

#include "database.h"

namespace corvane::server {

std::optional<User> findUser(Database &database, const std::string &username) {
  const auto rows = database.query(
      "SELECT username, name, surname, office, role, password_hash FROM users WHERE username = ?",
      {username});
  if (rows.empty()) return std::nullopt;
  const SqlRow &row = rows.front();
  return User{textAt(row, 0), textAt(row, 1), textAt(row, 2),
              textAt(row, 3), textAt(row, 4), textAt(row, 5)};
}

bool saveUser(Database &database, const User &user) {
  return database.transaction([&] {
    const bool existed =
        !database.query("SELECT 1 FROM users WHERE username = ?", {user.username}).empty();
    database.execute(
        "INSERT INTO users (username, name, surname, office, role, password_hash) "
        "VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (username) DO UPDATE SET name = excluded.name, surname = excluded.surname, "
        "office = excluded.office, role = excluded.role, password_hash = excluded.password_hash",
        {user.username, user.name, user.surname, user.office, user.role, user.passwordHash});
    // A replaced password or role must not live on in old sessions.
    database.execute("DELETE FROM tokens WHERE username = ?", {user.username});
    return existed;
  });
}

}  // namespace corvane::server

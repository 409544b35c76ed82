/*
 * Reads and writes rows of the users table through Database. findUser and listUsers turn rows into
 * User values through userAt. saveUser inserts or replaces a user and revokes its tokens,
 * insertNewUser adds only names not yet taken, and markUserDeleted changes the role instead of
 * removing the row. saveUser and markUserDeleted run inside database.transaction, so their
 * existence and administrator-count checks see the same state as the change they guard.
 */
#include "user_store.h"

#include "database.h"

namespace corvane::server {

namespace {
constexpr const char *kUserColumns = "username, name, surname, office, role, password_hash";

// Field order follows kUserColumns and the order of the User members; a reordered SELECT would
// swap fields without any error.
User userAt(const SqlRow &row) {
  return User{textAt(row, 0), textAt(row, 1), textAt(row, 2),
              textAt(row, 3), textAt(row, 4), textAt(row, 5)};
}
}  // namespace

std::optional<User> findUser(Database &database, const std::string &username) {
  const auto rows = database.query(
      "SELECT username, name, surname, office, role, password_hash FROM users WHERE username = ?",
      {username});
  if (rows.empty()) return std::nullopt;
  return userAt(rows.front());
}

bool saveUser(Database &database, const User &user) {
  return database.transaction([&] {
    // This is checked before the upsert, because afterwards the row always exists; the result only
    // decides whether the caller reports replaced or added.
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

std::vector<User> listUsers(Database &database) {
  std::vector<User> users;
  for (const SqlRow &row :
       database.query(std::string("SELECT ") + kUserColumns + " FROM users ORDER BY rowid")) {
    users.push_back(userAt(row));
  }
  return users;
}

bool insertNewUser(Database &database, const User &user) {
  // With DO NOTHING, a taken name (including a deleted user's) writes no row, so execute's result
  // is not 1 and false is returned.
  return database.execute(
             "INSERT INTO users (username, name, surname, office, role, password_hash) "
             "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (username) DO NOTHING",
             {user.username, user.name, user.surname, user.office, user.role, user.passwordHash}) ==
         1;
}

DeleteOutcome markUserDeleted(Database &database, const std::string &username) {
  return database.transaction([&] {
    const std::optional<User> user = findUser(database, username);
    if (!user || user->role == kRoleDeleted) return DeleteOutcome::NotFound;
    if (user->role == kRoleAdmin) {
      // The count includes this user, so 1 means it is the last administrator; with two
      // administrators, deleting one leaves the other.
      const auto admins = integerAt(
          database.query("SELECT COUNT(*) FROM users WHERE role = ?", {std::string(kRoleAdmin)})
              .at(0),
          0);
      if (admins <= 1) return DeleteOutcome::LastAdmin;
    }
    database.execute("UPDATE users SET role = ? WHERE username = ?",
                     {std::string(kRoleDeleted), username});
    database.execute("DELETE FROM tokens WHERE username = ?", {username});
    return DeleteOutcome::Deleted;
  });
}

}  // namespace corvane::server

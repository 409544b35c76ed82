#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::server {

class Database;

// One row of the users table. role is "admin", "user" or "deleted"; a deleted
// user keeps its row (its name stays taken) but can no longer sign in.
struct User {
  std::string username;
  std::string name;
  std::string surname;
  std::string office;
  std::string role;
  std::string passwordHash;
};

inline constexpr const char *kRoleAdmin = "admin";
inline constexpr const char *kRoleUser = "user";
inline constexpr const char *kRoleDeleted = "deleted";

// Usernames match exactly: case, spaces and accents included.
std::optional<User> findUser(Database &database, const std::string &username);

// Inserts the user, or replaces every field of an existing user of that name
// and ends that user's sessions. Returns true when a user was replaced.
bool saveUser(Database &database, const User &user);

// Every user, deleted ones included, in the order they were added.
std::vector<User> listUsers(Database &database);

// Inserts a user whose name is not taken yet (a deleted user's name stays
// taken). Returns false, writing nothing, when the name exists.
bool insertNewUser(Database &database, const User &user);

enum class DeleteOutcome {
  Deleted,    // role set to "deleted", every token of the user revoked
  NotFound,   // no such user, or already deleted
  LastAdmin,  // the user is the only administrator left; nothing changed
};
// Marks the user deleted in one transaction, so two administrators deleting
// each other at once cannot leave the server without one.
DeleteOutcome markUserDeleted(Database &database, const std::string &username);

}  // namespace corvane::server

#pragma once

#include <optional>
#include <string>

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

}  // namespace corvane::server

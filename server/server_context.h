#pragma once

namespace corvane::server {

class Database;
class TokenStore;

// What every route handler may use. Both outlive the HTTP server.
struct ServerContext {
  Database &database;
  TokenStore &tokens;
};

}  // namespace corvane::server

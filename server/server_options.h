#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "user_store.h"

namespace corvane::server {

enum class ServerCommand { Serve, AddUser, Help };

struct ServerOptions {
  ServerCommand command = ServerCommand::Serve;
  std::filesystem::path database;
  // Serve: loopback only unless told otherwise.
  std::string host = "127.0.0.1";
  int port = 5000;  // 0 lets the system pick a free port
  std::chrono::minutes tokenLifetime{720};
  // Requests come through a reverse proxy on this machine (see ApiServer).
  bool behindProxy = false;
  // AddUser: every field but the password hash.
  User newUser;
};

struct ParsedCommandLine {
  ServerOptions options;
  std::string error;  // empty when the command line is valid
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after "=" (--port=0).
ParsedCommandLine parseCommandLine(const std::vector<std::string> &arguments);

std::string usageText();

}  // namespace corvane::server

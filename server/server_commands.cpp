#include "server_commands.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

#include "api_server.h"
#include "database.h"
#include "http_server.h"
#include "password_hash.h"
#include "server_options.h"
#include "signal_watch.h"
#include "token_store.h"
#include "user_store.h"

namespace corvane::server {
namespace {

std::string urlHost(const std::string &host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// Single quotes for a POSIX shell, so the printed command can be pasted.
std::string shellQuoted(const std::string &text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// One line saying how to give an administrator a new password, with the
// fields of an existing administrator filled in.
std::string lostPasswordHint(Database &database, const std::filesystem::path &file) {
  const auto admins = database.query(
      "SELECT username, name, surname, office FROM users WHERE role = 'admin' "
      "ORDER BY username = 'admin' DESC, username LIMIT 1");
  std::string username = "admin", name = "NAME", surname = "SURNAME", office = "OFFICE";
  if (!admins.empty()) {
    username = textAt(admins.front(), 0);
    name = textAt(admins.front(), 1);
    surname = textAt(admins.front(), 2);
    office = textAt(admins.front(), 3);
  }
  return "corvane-server: if an administrator's password is lost, set a new one with: "
         "corvane-server --database " +
         shellQuoted(file.string()) + " add-user " + shellQuoted(username) + " --name " +
         shellQuoted(name) + " --surname " + shellQuoted(surname) + " --office " +
         shellQuoted(office) + " --role admin (it reads the new password from standard input)";
}

// Opens the database. One without any user (new, or left so by a start that
// failed half way) gets the demo administrator, whose random password is
// announced only now; otherwise standard error says how to set a new
// administrator password. Should a new file fail, it is removed again.
std::unique_ptr<Database> openForServing(const std::filesystem::path &file, std::ostream &out,
                                         std::ostream &err) {
  const bool newDatabase = !std::filesystem::exists(file);
  try {
    auto database = std::make_unique<Database>(file);
    const bool noUsers = database->query("SELECT 1 FROM users LIMIT 1").empty();
    if (noUsers) {
      const std::string password = randomPassword();
      saveUser(*database,
               {"admin", "Demo", "Admin", "Αγρίνιο", kRoleAdmin, hashPassword(password)});
      out << "demo administrator: admin / " << password << std::endl;
    } else {
      err << lostPasswordHint(*database, file) << std::endl;
    }
    return database;
  } catch (...) {
    if (newDatabase) {
      std::error_code ignored;
      for (const char *suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(file.string() + suffix, ignored);
      }
    }
    throw;
  }
}

int serve(const ServerOptions &options, std::ostream &out, std::ostream &err) {
  ConnectionLimits limits;
  limits.proxied = options.behindProxy;
  ApiServer server(limits);
  configureHttpServer(server);
  // Bind before touching the database, so that a taken port leaves no new
  // database behind.
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port < 0) {
    err << "corvane-server: cannot listen on " << options.host << " port " << options.port
        << std::endl;
    return 1;
  }

  // A client that goes away mid-reply must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // From here on SIGINT and SIGTERM stop the server cleanly, even during the
  // start-up below: stop() does nothing until listening has begun, so the
  // watcher waits for that (or for the end of this function).
  std::atomic<bool> listenEnded{false};
  std::atomic<bool> stopRequested{false};
  SignalWatch signals([&] {
    stopRequested = true;
    while (!listenEnded && !server.is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.stop();
  });
  struct SetOnExit {
    std::atomic<bool> &flag;
    ~SetOnExit() { flag = true; }
  } const endOfListening{listenEnded};

  const std::unique_ptr<Database> database = openForServing(options.database, out, err);
  prepareDummyHash();
  TokenStore tokens(*database, options.tokenLifetime);
  ServerContext context{*database, tokens};
  addAllRoutes(server, context);

  out << "corvane-server listening on http://" << urlHost(options.host) << ":" << port << std::endl;
  const bool listened = server.listen_after_bind();
  server.closeConnections();
  if (!listened && !stopRequested) {
    err << "corvane-server: the server stopped unexpectedly" << std::endl;
    return 1;
  }
  return 0;
}

int addUser(const ServerOptions &options, std::istream &in, std::ostream &out, std::ostream &err) {
  std::string password;
  std::getline(in, password);
  // A password typed on Windows or piped from a CRLF file ends in CR.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    err << "corvane-server: empty password refused (give it as one line on standard input)"
        << std::endl;
    return 1;
  }
  Database database(options.database);
  User user = options.newUser;
  user.passwordHash = hashPassword(password);
  const bool replaced = saveUser(database, user);
  out << "user \"" << user.username << "\" " << (replaced ? "replaced" : "added") << std::endl;
  return 0;
}

}  // namespace

int runServerProgram(const std::vector<std::string> &arguments, std::istream &in, std::ostream &out,
                     std::ostream &err) {
  const ParsedCommandLine parsed = parseCommandLine(arguments);
  if (!parsed.error.empty()) {
    err << "corvane-server: " << parsed.error << "\n\n" << usageText();
    return 2;
  }
  try {
    switch (parsed.options.command) {
      case ServerCommand::Help:
        out << usageText();
        return 0;
      case ServerCommand::AddUser:
        return addUser(parsed.options, in, out, err);
      case ServerCommand::Serve:
        return serve(parsed.options, out, err);
    }
  } catch (const std::exception &failure) {
    err << "corvane-server: " << failure.what() << std::endl;
  }
  return 1;
}

}  // namespace corvane::server

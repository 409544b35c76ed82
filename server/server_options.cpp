/*
 * Turns the argument list into ServerOptions or an error message. parseInto first scans for a help
 * flag, then sorts the arguments into positionals and a map of option names to values. Only after
 * that does it check the command, the required database file, which options belong to which
 * command, and each value. The first failure returns its message and leaves the options partly
 * filled. An empty string means success, and parseCommandLine stores the result in
 * ParsedCommandLine.error.
 */
#include "server_options.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>

namespace corvane::server {
namespace {

// Ten years of 366 days, in minutes: 10 × 366 × 24 × 60 = 5270400, computed in long.
constexpr long kMaxTokenLifetimeMinutes = 10L * 366 * 24 * 60;

const std::set<std::string> kServeOptions = {"--host", "--port", "--token-lifetime-minutes"};
const std::set<std::string> kAddUserOptions = {"--name", "--surname", "--office", "--role"};

std::optional<long> parseNumber(const std::string &text, long min, long max) {
  long value = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars accepts a leading minus but no plus sign or spaces, and stop != end rejects
  // trailing text such as "80x"; the range check then refuses, for example, -1 for a port.
  if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

std::string parseInto(const std::vector<std::string> &arguments, ServerOptions &options) {
  std::map<std::string, std::string> values;
  std::vector<std::string> positionals;
  // Asking for help is never an error, whatever else is on the line.
  if (std::ranges::any_of(arguments,
                          [](const std::string &a) { return a == "--help" || a == "-h"; })) {
    options.command = ServerCommand::Help;
    return {};
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string &argument = arguments[i];
    // Values taken with ++i below never reach this check, so only free-standing words become
    // positionals, such as add-user and its USERNAME.
    if (!argument.starts_with("-")) {
      positionals.push_back(argument);
      continue;
    }
    // This is the only option without a value, and it is matched before the "=" split, so
    // --behind-proxy=x is reported as an unknown option.
    if (argument == "--behind-proxy") {
      if (options.behindProxy) return "option --behind-proxy given twice";
      options.behindProxy = true;
      continue;
    }
    std::string name = argument;
    std::optional<std::string> value;
    if (const auto equals = argument.find('='); equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    if (name != "--database" && !kServeOptions.contains(name) && !kAddUserOptions.contains(name)) {
      return "unknown option " + name;
    }
    if (!value) {
      // A next argument starting with "--" is taken for another option, so such a value must be
      // written as --name=--x; a single-dash value such as -5 is still accepted.
      if (i + 1 == arguments.size() || arguments[i + 1].starts_with("--")) {
        return "option " + name + " needs a value";
      }
      value = arguments[++i];
    }
    // The map keeps only the first value, so a repeat in either form, such as --port 1 --port=2,
    // is an error.
    if (!values.emplace(name, *value).second) return "option " + name + " given twice";
  }

  // add-user is the only command; with no positionals the command stays Serve.
  if (!positionals.empty()) {
    if (positionals.front() != "add-user") return "unknown command " + positionals.front();
    options.command = ServerCommand::AddUser;
    if (positionals.size() != 2) return "add-user needs exactly one USERNAME";
  }
  const auto found = values.find("--database");
  // --database= with nothing after "=" is refused like a missing option.
  if (found == values.end() || found->second.empty()) return "--database FILE is required";
  options.database = found->second;

  const bool addingUser = options.command == ServerCommand::AddUser;
  if (addingUser && options.behindProxy) return "option --behind-proxy is only for serving";
  for (const auto &[name, value] : values) {
    // Options of the other command are refused, for example --port with add-user or --name when
    // serving; --database belongs to both.
    if (addingUser ? kServeOptions.contains(name) : kAddUserOptions.contains(name)) {
      return "option " + name + (addingUser ? " is only for serving" : " is only for add-user");
    }
  }

  if (addingUser) {
    User &user = options.newUser;
    user.username = positionals[1];
    if (user.username.empty()) return "USERNAME must not be empty";
    // Each field is reached through a pointer into user, so one loop checks presence and emptiness
    // and assigns all four.
    for (const auto &[name, field] :
         {std::pair{"--name", &user.name}, std::pair{"--surname", &user.surname},
          std::pair{"--office", &user.office}, std::pair{"--role", &user.role}}) {
      const auto value = values.find(name);
      if (value == values.end() || value->second.empty()) {
        return std::string("add-user needs ") + name;
      }
      *field = value->second;
    }
    if (user.role != kRoleAdmin && user.role != kRoleUser) return "--role must be admin or user";
    return {};
  }

  if (const auto host = values.find("--host"); host != values.end()) {
    if (host->second.empty()) return "--host must not be empty";
    options.host = host->second;
  }
  if (const auto port = values.find("--port"); port != values.end()) {
    // A value of 0 is kept, and serve then binds any free port.
    const auto number = parseNumber(port->second, 0, 65535);
    if (!number) return "--port must be a number from 0 to 65535";
    options.port = static_cast<int>(*number);
  }
  if (const auto lifetime = values.find("--token-lifetime-minutes"); lifetime != values.end()) {
    const auto number = parseNumber(lifetime->second, 1, kMaxTokenLifetimeMinutes);
    if (!number) {
      return "--token-lifetime-minutes must be a number from 1 to " +
             std::to_string(kMaxTokenLifetimeMinutes);
    }
    options.tokenLifetime = std::chrono::minutes(*number);
  }
  return {};
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string> &arguments) {
  ParsedCommandLine parsed;
  parsed.error = parseInto(arguments, parsed.options);
  return parsed;
}

std::string usageText() {
  return "usage:\n"
         "  corvane-server --database FILE [--host HOST] [--port PORT]"
         " [--token-lifetime-minutes N]\n"
         "                 [--behind-proxy]\n"
         "  corvane-server --database FILE add-user USERNAME --name NAME --surname SURNAME\n"
         "                 --office OFFICE --role admin|user\n"
         "  corvane-server --help\n"
         "\n"
         "Serves the Corvane API over HTTP from one SQLite database FILE.\n"
         "  --host HOST                 address to listen on (default 127.0.0.1)\n"
         "  --port PORT                 port to listen on, 0 for any free port (default 5000)\n"
         "  --token-lifetime-minutes N  how long a login token stays valid (default 720)\n"
         "  --behind-proxy              a reverse proxy on this machine forwards the requests;\n"
         "                              take the client's address from its X-Real-IP header\n"
         "When FILE does not exist it is created with a demo administrator \"admin\" whose\n"
         "random password is printed once.\n"
         "\n"
         "add-user adds USERNAME, or replaces every field of an existing USERNAME and ends\n"
         "its sessions. The password is read as one line from standard input. A database\n"
         "created by add-user gets no demo administrator.\n";
}

}  // namespace corvane::server

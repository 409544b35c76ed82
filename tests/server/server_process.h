#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace corvane::server::testing {

QString serverExecutable();

struct CliResult {
  int exitCode = -1;
  bool crashed = false;
  QByteArray out;
  QByteArray err;
};

// Runs the server executable to completion with standard input fed from input.
CliResult runServerCli(const QStringList &arguments, const QByteArray &input = {});

// The real server executable, serving databasePath on a free loopback port.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess &) = delete;
  ServerProcess &operator=(const ServerProcess &) = delete;

  // Starts the server and waits for its listening line; false (with the
  // reason in error()) when it exits or never says it listens.
  bool start(const QString &databasePath, const QStringList &extraArguments = {});
  // Sends signal and waits for the exit; true when the exit was normal with code 0.
  bool stop(int signal);

  int port() const { return port_; }
  // Every stdout line up to and including the listening line.
  const QStringList &startLines() const { return startLines_; }
  QString error() const { return error_; }
  QProcess &process() { return *process_; }
  std::unique_ptr<httplib::Client> client() const;

 private:
  std::unique_ptr<QProcess> process_;
  QStringList startLines_;
  QString error_;
  int port_ = 0;
};

}  // namespace corvane::server::testing

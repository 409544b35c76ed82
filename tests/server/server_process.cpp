/*
 * Launches the real server executable for tests, either as a one-shot command-line run or as a
 * long-lived ServerProcess. start asks for port 0 and learns the real port by reading stdout until
 * the listening line appears; client() then points an httplib client at that port, and stop or the
 * destructor end the child.
 */
#include "server_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>

namespace corvane::server::testing {
namespace {

// Only a safety net against a hung child; no test depends on speed.
constexpr int kPatienceMs = 60000;

}  // namespace

QString serverExecutable() { return QStringLiteral(CORVANE_SERVER_EXECUTABLE); }

CliResult runServerCli(const QStringList &arguments, const QByteArray &input) {
  QProcess process;
  process.start(serverExecutable(), arguments);
  CliResult result;
  // A child that fails to start or outlives kPatienceMs yields the default result, with exitCode
  // -1 and crashed false.
  if (!process.waitForStarted(kPatienceMs)) return result;
  process.write(input);
  // Closing the write channel gives the child end-of-file right after input.
  process.closeWriteChannel();
  if (!process.waitForFinished(kPatienceMs)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  result.crashed = process.exitStatus() != QProcess::NormalExit;
  result.exitCode = process.exitCode();
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}

ServerProcess::~ServerProcess() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished();
  }
}

bool ServerProcess::start(const QString &databasePath, const QStringList &extraArguments) {
  static const QRegularExpression listening(
      QStringLiteral("^corvane-server listening on http://127\\.0\\.0\\.1:(\\d+)$"));
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  process_->start(serverExecutable(), QStringList{QStringLiteral("--database"), databasePath,
                                                  QStringLiteral("--port"), QStringLiteral("0")} +
                                          extraArguments);
  const QDeadlineTimer deadline(kPatienceMs);
  while (!deadline.hasExpired()) {
    while (process_->canReadLine()) {
      // canReadLine guarantees a complete line, so chopped(1) removes just its newline.
      const QString line = QString::fromUtf8(process_->readLine()).chopped(1);
      startLines_ << line;
      const auto match = listening.match(line);
      if (match.hasMatch()) {
        port_ = match.captured(1).toInt();
        return port_ > 0;
      }
    }
    // Checked only after draining, so the lines of a child that has already exited still reach
    // startLines_ and the error text.
    if (process_->state() == QProcess::NotRunning) break;
    process_->waitForReadyRead(100);
  }
  error_ = QStringLiteral("no listening line; stdout: %1; stderr: %2")
               .arg(startLines_.join(u'|'), QString::fromUtf8(process_->readAllStandardError()));
  return false;
}

bool ServerProcess::stop(int signal) {
  ::kill(static_cast<pid_t>(process_->processId()), signal);
  // Success needs both a normal exit and code 0; a timeout returns false and leaves the child
  // running.
  if (!process_->waitForFinished(kPatienceMs)) return false;
  return process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0;
}

std::unique_ptr<httplib::Client> ServerProcess::client() const {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
  // Password checks take a moment; never let a slow machine look like a failure.
  client->set_read_timeout(60, 0);
  return client;
}

}  // namespace corvane::server::testing

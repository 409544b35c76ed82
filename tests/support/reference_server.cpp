/*
 * Runs the server program as a child process for tests. start() launches it on port 0 against a
 * database in its own temporary folder, then reads its merged output until a "listening on" line
 * reveals the port it chose. addUser() runs the same program again as a separate one-off command
 * on that database, sending the password on standard input. stop() and the destructor end the
 * server, first with terminate and then with kill, and reset the port that isRunning() checks.
 * Every failure leaves its reason in m_error.
 */
#include "reference_server.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace {
// A preprocessor definition that holds the program path, used both for the server and for the
// add-user command.
const QString serverProgram = QStringLiteral(CORVANE_SERVER_BIN);
// One limit covers startup, the wait for the listening line and the wait for add-user to finish.
constexpr int startLimitMs = 15000;
}  // namespace

// Merging the channels makes the listening line visible whichever stream it is printed on, and
// lets output() show everything the server printed.
ReferenceServer::ReferenceServer() { m_process.setProcessChannelMode(QProcess::MergedChannels); }

ReferenceServer::~ReferenceServer() { stop(); }

QString ReferenceServer::address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

QString ReferenceServer::databasePath() const {
  return m_folder.filePath(QStringLiteral("corvane.sqlite"));
}

bool ReferenceServer::start() {
  // Without the temporary folder the database path would be meaningless, so the server is not
  // started at all.
  if (!m_folder.isValid()) {
    m_error = QStringLiteral("no temporary folder: ") + m_folder.errorString();
    return false;
  }
  // With port 0 the server picks a free port, so several servers can run side by side; the real
  // port is learnt from its output.
  m_process.start(serverProgram, {QStringLiteral("--database"), databasePath(),
                                  QStringLiteral("--port"), QStringLiteral("0")});
  if (!m_process.waitForStarted(startLimitMs)) {
    m_error = QStringLiteral("cannot start %1: %2").arg(serverProgram, m_process.errorString());
    return false;
  }
  static const QRegularExpression listening(
      QStringLiteral("corvane-server listening on http://\\S+:(\\d+)"));
  const QDeadlineTimer deadline(startLimitMs);
  while (!deadline.hasExpired()) {
    // The wait is clamped to at least 1 ms, so a nearly expired deadline never passes 0 or a
    // negative value to QProcess.
    m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    // Output accumulates and the whole buffer is matched each time, so a line that arrives in
    // pieces is still found.
    m_output += m_process.readAll();
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_output));
    if (match.hasMatch()) {
      m_port = match.captured(1).toUShort();
      return true;
    }
    // If the server exited without printing the line, give up now instead of waiting out the
    // deadline.
    if (m_process.state() != QProcess::Running) break;
  }
  m_error = QStringLiteral("the server did not say where it listens; it printed:\n") + output();
  // The half-started process is ended so it does not linger; m_port stays 0.
  stop();
  return false;
}

void ReferenceServer::stop() {
  if (m_process.state() != QProcess::NotRunning) {
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  m_port = 0;
}

bool ReferenceServer::addUser(const QString &username, const QString &password, const QString &name,
                              const QString &surname, const QString &office, const QString &role) {
  // A separate process from m_process, which is why this works while the server itself runs.
  QProcess command;
  command.setProcessChannelMode(QProcess::MergedChannels);
  command.start(serverProgram,
                {QStringLiteral("--database"), databasePath(), QStringLiteral("add-user"), username,
                 QStringLiteral("--name"), name, QStringLiteral("--surname"), surname,
                 QStringLiteral("--office"), office, QStringLiteral("--role"), role});
  if (!command.waitForStarted(startLimitMs)) {
    m_error = QStringLiteral("cannot start %1: %2").arg(serverProgram, command.errorString());
    return false;
  }
  command.write(password.toUtf8() + '\n');
  // Closing the write channel marks the end of input, so the command does not wait for more.
  command.closeWriteChannel();
  // A timeout, a crash and a nonzero exit code all count as failure, and whatever the command
  // printed goes into the error.
  if (!command.waitForFinished(startLimitMs) || command.exitStatus() != QProcess::NormalExit ||
      command.exitCode() != 0) {
    m_error = QStringLiteral("add-user %1 failed: %2")
                  .arg(username, QString::fromUtf8(command.readAll()));
    // Covers the timeout case, where the command may still be running.
    command.kill();
    command.waitForFinished(1000);
    return false;
  }
  return true;
}

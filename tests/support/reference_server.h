#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The real corvane-server, run on a database of its own in a temporary
// folder, listening on a free loopback port. Stopped by the destructor.
class ReferenceServer {
 public:
  ReferenceServer();
  ~ReferenceServer();
  ReferenceServer(const ReferenceServer &) = delete;
  ReferenceServer &operator=(const ReferenceServer &) = delete;

  // Starts the server and waits (at most 15 s) until it says where it
  // listens. On failure, errorString() tells why.
  bool start();
  void stop();

  // Adds a user through the server's own command line, with the password on
  // its standard input. Works before start() and while the server runs.
  bool addUser(const QString &username, const QString &password, const QString &name,
               const QString &surname, const QString &office, const QString &role);

  bool isRunning() const { return m_process.state() == QProcess::Running && m_port != 0; }
  quint16 port() const { return m_port; }
  QString address() const;  // "127.0.0.1:PORT", a serverAddress setting
  QString databasePath() const;
  QString errorString() const { return m_error; }
  QString output() const { return QString::fromUtf8(m_output); }  // what the server printed

 private:
  QTemporaryDir m_folder;
  QProcess m_process;
  QByteArray m_output;
  quint16 m_port = 0;
  QString m_error;
};

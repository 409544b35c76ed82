// The executable's command line: help, refusals, add-user, the demo
// administrator of a new database, and stopping on signals.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "json_http.h"
#include "server_process.h"

using namespace corvane::server::testing;

// Each test runs the server executable in its own process, through runServerCli for one-shot
// commands or ServerProcess for a running server. Every database lives in dir_, so test functions
// never share one unless a test reuses a path on purpose.
class TestServerCli : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // Counts the paths handed out so far, so that each database name is unique within the run.
  int databaseCount_ = 0;

  // The counter is incremented before use, so the first call gives cli1.sqlite and the next
  // cli2.sqlite. No file is created here, which lets tests check that a refused command left
  // nothing on disk.
  QString freshDatabasePath() {
    return dir_.filePath(QStringLiteral("cli%1.sqlite").arg(++databaseCount_));
  }

  // The list always has twelve entries with the role pair last. mid(0, 10) therefore drops exactly
  // "--role" and its value, which is how the "without role" row is built.
  static QStringList addUserArguments(const QString &database, const QString &username,
                                      const QString &office, const QString &role) {
    return {QStringLiteral("--database"), database,
            QStringLiteral("add-user"),   username,
            QStringLiteral("--name"),     QStringLiteral("Μαρία"),
            QStringLiteral("--surname"),  QStringLiteral("Νίκα"),
            QStringLiteral("--office"),   office,
            QStringLiteral("--role"),     role};
  }

  // Opens a new client for each call. The full reply is copied out only when the caller wants to
  // check fields such as office or role.
  static int loginStatus(ServerProcess &server, const std::string &username,
                         const std::string &password, JsonReply *reply = nullptr) {
    auto client = server.client();
    JsonReply result = login(*client, username, password);
    if (reply) *reply = result;
    return result.status;
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  // Help is a success: exit code 0, usage text on standard output and nothing on standard error.
  void helpPrintsUsage() {
    const CliResult result = runServerCli({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.startsWith("usage:"));
    QVERIFY(result.out.contains("add-user"));
    QVERIFY(result.err.isEmpty());
  }

  // Each row calls freshDatabasePath separately, so every refused command line has its own path to
  // check for absence. The port 70000 is above the 65535 maximum for a TCP port.
  void badCommandLineExitsWithUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown option") << QStringList{
        QStringLiteral("--database"), freshDatabasePath(), QStringLiteral("--verbose")};
    QTest::newRow("unknown command")
        << QStringList{QStringLiteral("--database"), freshDatabasePath(), QStringLiteral("serve")};
    QTest::newRow("port out of range")
        << QStringList{QStringLiteral("--database"), freshDatabasePath(), QStringLiteral("--port"),
                       QStringLiteral("70000")};
    QTest::newRow("add-user without role")
        << addUserArguments(freshDatabasePath(), QStringLiteral("bob"), QStringLiteral("Πάτρα"),
                            QStringLiteral("user"))
               .mid(0, 10);
    QTest::newRow("add-user deleted role")
        << addUserArguments(freshDatabasePath(), QStringLiteral("bob"), QStringLiteral("Πάτρα"),
                            QStringLiteral("deleted"));
  }
  void badCommandLineExitsWithUsage() {
    QFETCH(QStringList, arguments);
    // A non-empty password is always fed on standard input, so the add-user rows can fail only on
    // their arguments. An empty password would give exit code 1 rather than the usage code 2.
    const CliResult result = runServerCli(arguments, "secret\n");
    QCOMPARE(result.crashed, false);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY(result.err.startsWith("corvane-server: "));
    QVERIFY(result.err.contains("usage:"));
    // Nothing was created on the way.
    const int database = static_cast<int>(arguments.indexOf(QStringLiteral("--database")));
    // indexOf gives -1 for the "nothing" row, which skips the file check.
    if (database >= 0) QVERIFY(!QFile::exists(arguments.at(database + 1)));
  }

  // A new database starts with two lines, the demo line first. A reopened database starts with
  // only one, and its password stays valid across restarts.
  void demoAdministratorAnnouncedOnlyOnFirstStart() {
    const QString database = freshDatabasePath();
    QString password;
    {
      ServerProcess server;
      QVERIFY2(server.start(database), qPrintable(server.error()));
      QCOMPARE(server.startLines().size(), 2);
      // Anchored at both ends, so the line must hold nothing but the prefix and a 16-character
      // ASCII letter-or-digit password.
      const QRegularExpression demo(
          QStringLiteral("^demo administrator: admin / ([A-Za-z0-9]{16})$"));
      const auto match = demo.match(server.startLines().at(0));
      QVERIFY2(match.hasMatch(), qPrintable(server.startLines().at(0)));
      password = match.captured(1);

      JsonReply reply;
      QCOMPARE(loginStatus(server, "admin", password.toStdString(), &reply), 200);
      QCOMPARE(reply.json.value("office", ""), "Αγρίνιο");
      QCOMPARE(reply.json.value("role", ""), "admin");
      QVERIFY(server.stop(SIGTERM));
      // Nothing more reached standard output after the start lines, so the password is printed
      // once and not repeated at shutdown.
      QVERIFY(server.process().readAllStandardOutput().isEmpty());
    }
    {
      ServerProcess server;
      QVERIFY2(server.start(database), qPrintable(server.error()));
      QCOMPARE(server.startLines().size(), 1);  // the listening line alone
      QCOMPARE(loginStatus(server, "admin", password.toStdString()), 200);
      QVERIFY(server.stop(SIGTERM));
    }
    // Another new database gets another password.
    ServerProcess other;
    QVERIFY2(other.start(freshDatabasePath()), qPrintable(other.error()));
    // The first start line of the new database must not end in the earlier password.
    QVERIFY(!other.startLines().at(0).endsWith(password));
    QCOMPARE(loginStatus(other, "admin", password.toStdString()), 401);
  }

  // The password is the first line of standard input. The line ending is stripped but inner spaces
  // are kept, so "pass word" works while "pass word\n" is refused.
  void addUserReadsPasswordFromStandardInput() {
    const QString database = freshDatabasePath();
    CliResult added =
        runServerCli(addUserArguments(database, QStringLiteral("maria"), QStringLiteral("Πάτρα"),
                                      QStringLiteral("user")),
                     "pass word\n");
    QCOMPARE(added.exitCode, 0);
    // The wording distinguishes a new user ("added") from an existing one ("replaced").
    QCOMPARE(added.out, "user \"maria\" added\n");
    // A line ending in CR LF loses both.
    added = runServerCli(addUserArguments(database, QStringLiteral("nikos"),
                                          QStringLiteral("Αθήνα"), QStringLiteral("admin")),
                         "crlf-pw\r\n");
    QCOMPARE(added.exitCode, 0);

    ServerProcess server;
    QVERIFY2(server.start(database), qPrintable(server.error()));
    // A database made by add-user has no demo administrator.
    QCOMPARE(server.startLines().size(), 1);
    // The admin name with an empty password is refused, so no admin account with an empty password
    // exists.
    QCOMPARE(loginStatus(server, "admin", ""), 401);

    JsonReply reply;
    QCOMPARE(loginStatus(server, "maria", "pass word", &reply), 200);
    QCOMPARE(reply.json.value("office", ""), "Πάτρα");
    QCOMPARE(reply.json.value("role", ""), "user");
    QCOMPARE(loginStatus(server, "maria", "pass word\n"), 401);
    QCOMPARE(loginStatus(server, "nikos", "crlf-pw", &reply), 200);
    QCOMPARE(reply.json.value("role", ""), "admin");
    QCOMPARE(reply.json.value("office", ""), "Αθήνα");

    // Adding an existing user replaces it while the server runs.
    const CliResult replaced =
        runServerCli(addUserArguments(database, QStringLiteral("maria"), QStringLiteral("Άρτα"),
                                      QStringLiteral("admin")),
                     "new-pw\n");
    QCOMPARE(replaced.exitCode, 0);
    QCOMPARE(replaced.out, "user \"maria\" replaced\n");
    QCOMPARE(loginStatus(server, "maria", "pass word"), 401);
    QCOMPARE(loginStatus(server, "maria", "new-pw", &reply), 200);
    QCOMPARE(reply.json.value("office", ""), "Άρτα");
    QCOMPARE(reply.json.value("role", ""), "admin");
    QVERIFY(server.stop(SIGTERM));
  }

  // Each of these inputs reduces to an empty password: end of input at once, a bare LF, or a bare
  // CR LF.
  void addUserRefusesEmptyPassword_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("no input") << QByteArray();
    QTest::newRow("empty line") << QByteArray("\n");
    QTest::newRow("empty CRLF line") << QByteArray("\r\n");
  }
  void addUserRefusesEmptyPassword() {
    QFETCH(QByteArray, input);
    const QString database = freshDatabasePath();
    const CliResult result =
        runServerCli(addUserArguments(database, QStringLiteral("maria"), QStringLiteral("Πάτρα"),
                                      QStringLiteral("user")),
                     input);
    QCOMPARE(result.crashed, false);
    // Exit code 1 rather than the usage code 2, since the command line itself is valid. The
    // database file is never created, so the password is checked before the database is opened.
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.err.contains("empty password refused"));
    QVERIFY(!QFile::exists(database));
  }

  void stopsCleanlyOnSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void stopsCleanlyOnSignal() {
    QFETCH(int, signal);
    ServerProcess server;
    QVERIFY2(server.start(freshDatabasePath()), qPrintable(server.error()));
    // The 401 for an unknown user shows that the server was answering before the signal arrived.
    // Afterwards, empty standard error shows that it stopped without complaint.
    QCOMPARE(loginStatus(server, "nobody", "x"), 401);
    QVERIFY(server.stop(signal));
    QVERIFY(server.process().readAllStandardError().isEmpty());
  }

  void takenPortIsAnError() {
    ServerProcess first;
    QVERIFY2(first.start(freshDatabasePath()), qPrintable(first.error()));
    const QString database = freshDatabasePath();
    // A second server is started on the port the first already holds.
    const CliResult second =
        runServerCli({QStringLiteral("--database"), database, QStringLiteral("--port"),
                      QString::number(first.port())});
    QCOMPARE(second.crashed, false);
    QCOMPARE(second.exitCode, 1);
    QVERIFY(second.err.contains("cannot listen"));
    // No demo password was spent on a server that never ran, and no
    // database without an administrator was left behind.
    QVERIFY(second.out.isEmpty());
    QVERIFY(!QFile::exists(database));
  }
};

QTEST_GUILESS_MAIN(TestServerCli)
#include "test_server_cli.moc"

// The real server executable answering over HTTP, on a prepared database.
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <set>
#include <thread>
#include <vector>

#include "database.h"
#include "json_http.h"
#include "password_hash.h"
#include "server_process.h"
#include "token_store.h"
#include "user_store.h"

using namespace corvane::server;
using namespace corvane::server::testing;

namespace {

// Starts the real server executable once, on a database seeded with four users, and checks its
// HTTP replies: logins, JSON error bodies, body size limits, unknown paths, concurrent requests
// and how tokens are stored on disk. initTestCase writes the users, closes its connection and then
// starts the server, so every test function shares one running server and one database file, and
// rows such as tokens pile up from test to test. Helpers from the testing namespace send requests
// and return a JsonReply holding the status, content type, body and parsed JSON. This constant is
// the username of the fourth seeded user, made of SQL syntax.
const std::string kInjectionName = "o'brien\"; DROP TABLE users; --";

}  // namespace

class TestServerProcess : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString databasePath_;
  ServerProcess server_;
  std::unique_ptr<httplib::Client> client_;

  // An error reply must carry the given status, the JSON content type, and an object whose only
  // key is description, holding non-empty text.
  void expectJsonError(const JsonReply &reply, int status) {
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.contentType, "application/json; charset=UTF-8");
    QVERIFY2(reply.json.is_object() && reply.json.size() == 1 &&
                 reply.json.contains("description") && reply.json["description"].is_string() &&
                 !reply.json["description"].get<std::string>().empty(),
             reply.body.c_str());
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    databasePath_ = dir_.filePath(QStringLiteral("process.sqlite"));
    {
      Database database(databasePath_.toStdString());
      saveUser(database, {"bob", "Βασίλης", "Παππάς", "Πάτρα", kRoleUser, hashPassword("bob-pw")});
      saveUser(database,
               {"alice", "Αλίκη", "Νίκα", "Αγρίνιο", kRoleAdmin, hashPassword("Alice pw")});
      saveUser(database,
               {"gone", "Γιώργος", "Ζήσης", "Πάτρα", kRoleDeleted, hashPassword("gone-pw")});
      saveUser(database,
               {kInjectionName, "Ο", "Μπράιαν", "Άρτα", kRoleUser, hashPassword("' OR '1'='1")});
    }
    // The server opens a database that already holds users; the error text is shown when it fails
    // to start.
    QVERIFY2(server_.start(databasePath_), qPrintable(server_.error()));
    // The database existed, so no demo administrator is announced.
    QCOMPARE(server_.startLines().size(), 1);
    // One shared client for the sequential tests; the concurrent test makes its own per thread.
    client_ = server_.client();
  }

  void login_data() {
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("office");
    QTest::addColumn<QString>("role");
    QTest::newRow("user") << QStringLiteral("bob") << QStringLiteral("bob-pw") << 200
                          << QStringLiteral("Πάτρα") << QStringLiteral("user");
    QTest::newRow("admin") << QStringLiteral("alice") << QStringLiteral("Alice pw") << 200
                           << QStringLiteral("Αγρίνιο") << QStringLiteral("admin");
    QTest::newRow("quote-laden name, plain text")
        << QString::fromStdString(kInjectionName) << QStringLiteral("' OR '1'='1") << 200
        << QStringLiteral("Άρτα") << QStringLiteral("user");
    QTest::newRow("wrong password")
        << QStringLiteral("bob") << QStringLiteral("bob-pw ") << 401 << QString() << QString();
    QTest::newRow("password case")
        << QStringLiteral("alice") << QStringLiteral("alice pw") << 401 << QString() << QString();
    QTest::newRow("empty password")
        << QStringLiteral("bob") << QString() << 401 << QString() << QString();
    QTest::newRow("unknown user") << QStringLiteral("carol") << QStringLiteral("bob-pw") << 401
                                  << QString() << QString();
    // A deleted user with the right password is refused like an unknown user or a wrong password.
    QTest::newRow("deleted user, right password")
        << QStringLiteral("gone") << QStringLiteral("gone-pw") << 401 << QString() << QString();
    QTest::newRow("leading spaces")
        << QStringLiteral("  bob") << QStringLiteral("bob-pw") << 401 << QString() << QString();
    QTest::newRow("trailing space")
        << QStringLiteral("bob ") << QStringLiteral("bob-pw") << 401 << QString() << QString();
    QTest::newRow("other case") << QStringLiteral("Bob") << QStringLiteral("bob-pw") << 401
                                << QString() << QString();
    // SQL-looking credentials that do not belong to a stored user must fail, while the same
    // password text succeeds for its real owner in the row above.
    QTest::newRow("or-true injection")
        << QStringLiteral("bob' OR '1'='1") << QStringLiteral("' OR '1'='1") << 401 << QString()
        << QString();
    QTest::newRow("comment injection")
        << QStringLiteral("bob'--") << QStringLiteral("x") << 401 << QString() << QString();
    QTest::newRow("drop injection") << QStringLiteral("x'; DROP TABLE users; --")
                                    << QStringLiteral("x") << 401 << QString() << QString();
    QTest::newRow("like wildcard")
        << QStringLiteral("%") << QStringLiteral("bob-pw") << 401 << QString() << QString();
  }
  void login() {
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, office);
    QFETCH(QString, role);
    const JsonReply reply =
        testing::login(*client_, username.toStdString(), password.toStdString());
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.contentType, "application/json; charset=UTF-8");
    if (status == 200) {
      // A successful login returns exactly three keys: the token, the office and the role.
      QCOMPARE(reply.json.size(), 3u);
      const QRegularExpression tokenFormat(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
      QVERIFY(
          tokenFormat.match(QString::fromStdString(reply.json.value("jwt_token", ""))).hasMatch());
      QCOMPARE(QString::fromStdString(reply.json.value("office", "")), office);
      QCOMPARE(QString::fromStdString(reply.json.value("role", "")), role);
    } else {
      // Every failure gets the same message, so the reply does not show whether the username
      // exists.
      QCOMPARE(reply.json, nlohmann::json({{"description", "wrong username or password."}}));
    }
  }

  void tablesIntactAfterInjectionAttempts() {
    Database database(databasePath_.toStdString());
    // Still the four seeded users after the login rows ran with SQL-looking names, and bob can
    // still log in.
    QCOMPARE(integerAt(database.query("SELECT count(*) FROM users").at(0), 0), 4);
    QCOMPARE(testing::login(*client_, "bob", "bob-pw").status, 200);
  }

  void everyLoginGetsItsOwnToken() {
    const JsonReply first = testing::login(*client_, "bob", "bob-pw");
    const JsonReply second = testing::login(*client_, "bob", "bob-pw");
    QCOMPARE(first.status, 200);
    QCOMPARE(second.status, 200);
    // Two logins by the same user get different tokens, not a reused one.
    QVERIFY(first.json["jwt_token"] != second.json["jwt_token"]);
  }

  void concurrentLoginsAllSucceed() {
    // httplib answers from a thread pool; the one database connection must
    // serve overlapping requests without errors or mixed-up replies.
    constexpr int kThreads = 6;
    std::vector<std::string> tokens(kThreads * 2);
    std::vector<int> statuses(kThreads * 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // Each thread makes its own client and logs in twice, alternating alice and bob by (t + i) %
      // 2; with t = 1, i = 0 gives bob and i = 1 gives alice.
      threads.emplace_back([&, t] {
        auto client = server_.client();
        for (int i = 0; i < 2; ++i) {
          const bool admin = (t + i) % 2 == 0;
          const JsonReply reply = admin ? testing::login(*client, "alice", "Alice pw")
                                        : testing::login(*client, "bob", "bob-pw");
          const bool rightRole =
              reply.json.is_object() && reply.json.value("role", "") == (admin ? "admin" : "user");
          // A reply with the wrong role is stored as a negative status, so the comparison below
          // fails even when the status itself was 200.
          statuses[t * 2 + i] = rightRole ? reply.status : -reply.status;
          // Each of the 12 slots gets its own index t * 2 + i, so threads never write the same
          // element.
          if (reply.status == 200) tokens[t * 2 + i] = reply.json["jwt_token"].get<std::string>();
        }
      });
    }
    for (auto &thread : threads) thread.join();
    for (const int status : statuses) QCOMPARE(status, 200);
    // All 12 tokens must differ; failed logins leave empty strings, which would also collide here.
    QCOMPARE(std::set<std::string>(tokens.begin(), tokens.end()).size(), tokens.size());
  }

  void malformedBodyRefused_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("username=bob&password=bob-pw");
    QTest::newRow("truncated") << QByteArray(R"({"username": "bob", "password": )");
    QTest::newRow("array") << QByteArray(R"(["bob", "bob-pw"])");
    QTest::newRow("string") << QByteArray(R"("bob")");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("no password") << QByteArray(R"({"username": "bob"})");
    QTest::newRow("no username") << QByteArray(R"({"password": "bob-pw"})");
    QTest::newRow("number username") << QByteArray(R"({"username": 7, "password": "bob-pw"})");
    QTest::newRow("null password") << QByteArray(R"({"username": "bob", "password": null})");
    QTest::newRow("object password")
        << QByteArray(R"({"username": "bob", "password": {"text": "bob-pw"}})");
    QTest::newRow("bad UTF-8") << QByteArray("{\"username\": \"b\xff\xfe\", \"password\": \"x\"}");
    // 200000 nested brackets, closed and unclosed; the parse must end with 400 rather than bring
    // the server down.
    QTest::newRow("deeply nested") << QByteArray(200000, '[') + QByteArray(200000, ']');
    QTest::newRow("deeply nested, unclosed") << QByteArray(200000, '{');
  }
  void malformedBodyRefused() {
    QFETCH(QByteArray, body);
    // Later tests, and the clean exit at the end, show the server survived.
    expectJsonError(send(*client_, "POST", "/api/auth/login", body.toStdString()), 400);
  }

  void oversizedBodyRefused() {
    // Announce a body over the 32 MiB limit; the server must refuse it from
    // the header alone, without waiting for the bytes.
    QTcpSocket socket;
    // A raw socket is used so the header can be sent with no body following it.
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(server_.port()));
    QVERIFY(socket.waitForConnected());
    socket.write(
        "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json; charset=UTF-8\r\n"
        "Content-Length: " +
        QByteArray::number(32 * 1024 * 1024 + 1) + "\r\n\r\n");
    QByteArray answer;
    // Reads until the header has ended and the body has closed with '}', or stops when no more
    // data arrives in time.
    while (!answer.contains("\r\n\r\n") || !answer.endsWith('}')) {
      if (!socket.waitForReadyRead()) break;
      answer += socket.readAll();
    }
    QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.constData());
    QVERIFY(answer.contains("Content-Type: application/json; charset=UTF-8\r\n"));
    const auto body = nlohmann::json::parse(
        answer.mid(answer.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    QCOMPARE(body, nlohmann::json({{"description", "request body too large"}}));

    // A large body within the limit is read and answered normally.
    const nlohmann::json padded = {{"username", "bob"},
                                   {"password", "bob-pw"},
                                   {"padding", std::string(4 * 1024 * 1024, 'x')}};
    // A body of about 4 MiB, with an extra padding key, still logs bob in with 200.
    QCOMPARE(postJson(*client_, "/api/auth/login", padded).status, 200);
  }

  void unknownPathIsJson404_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("root") << QStringLiteral("GET") << QStringLiteral("/");
    QTest::newRow("unknown api") << QStringLiteral("POST") << QStringLiteral("/api/nothing");
    // Paths match exactly and by method: a GET to the login path, an extra path segment and a path
    // in capitals all get 404.
    QTest::newRow("login with GET") << QStringLiteral("GET") << QStringLiteral("/api/auth/login");
    QTest::newRow("login with suffix")
        << QStringLiteral("POST") << QStringLiteral("/api/auth/login/extra");
    QTest::newRow("login in capitals")
        << QStringLiteral("POST") << QStringLiteral("/API/AUTH/LOGIN");
  }
  void unknownPathIsJson404() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    const JsonReply reply = send(*client_, method.toStdString(), path.toStdString(),
                                 R"({"username": "bob", "password": "bob-pw"})");
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.contentType, "application/json; charset=UTF-8");
    QCOMPARE(reply.json, nlohmann::json({{"description", "not found"}}));
  }

  void tokenStoredOnlyAsHash() {
    const JsonReply reply = testing::login(*client_, "alice", "Alice pw");
    QCOMPARE(reply.status, 200);
    const std::string token = reply.json["jwt_token"].get<std::string>();

    // The raw files, write-ahead log included, hold the hash but never the token.
    QByteArray files;
    // Reads the main database file and its -wal file; a file that fails to open is skipped.
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
      QFile file(databasePath_ + suffix);
      if (file.open(QIODevice::ReadOnly)) files += file.readAll();
    }
    QVERIFY(!files.isEmpty());
    // The raw token never appears in either file, but its hash does.
    QVERIFY(!files.contains(QByteArray::fromStdString(token)));
    QVERIFY(files.contains(QByteArray::fromStdString(tokenHash(token))));

    Database database(databasePath_.toStdString());
    const auto rows =
        database.query("SELECT username FROM tokens WHERE token_hash = ?", {tokenHash(token)});
    QCOMPARE(rows.size(), 1u);
    QCOMPARE(textAt(rows.front(), 0), "alice");
    // Looking up by the raw token finds nothing, so only the hash is used as the key.
    QVERIFY(database.query("SELECT 1 FROM tokens WHERE token_hash = ?", {token}).empty());
  }

  void cleanupTestCase() {
    // The shared client is released before the server is stopped.
    client_.reset();
    // Sends SIGTERM; the check passes only if stop() reports success.
    QVERIFY(server_.stop(SIGTERM));
  }
};

QTEST_GUILESS_MAIN(TestServerProcess)
#include "test_server_process.moc"

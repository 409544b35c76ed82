// The HTTP layer in-process, with a clock the test controls and test-only
// routes that use the bearer and admin checks the way later routes will.
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "auth_check.h"
#include "database.h"
#include "http_server.h"
#include "json_http.h"
#include "json_reply.h"
#include "password_hash.h"
#include "token_store.h"
#include "user_store.h"

using namespace corvane::server;
using namespace corvane::server::testing;
using namespace std::chrono_literals;

// Runs httplib::Server in this process on serverThread_. The token store gets a clock that reads
// nowSeconds_, so tests move time forward by adding seconds instead of sleeping.
class TestServerHttp : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<TokenStore> tokens_;
  std::unique_ptr<ServerContext> context_;
  httplib::Server server_;
  std::thread serverThread_;
  std::unique_ptr<httplib::Client> client_;
  // Atomic because server threads read it through the clock while the test thread advances it.
  // Advances accumulate across tests, and each token is issued at whatever time is current.
  std::atomic<std::int64_t> nowSeconds_{1700000000};

  // Relies on the password convention "pw-" plus username set up in initTestCase. Any refusal
  // yields an empty string, which callers check with QVERIFY.
  std::string loginToken(const std::string &username) {
    const JsonReply reply = login(*client_, username, "pw-" + username);
    if (reply.status != 200) return {};
    return reply.json.value("jwt_token", std::string());
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    database_ =
        std::make_unique<Database>(dir_.filePath(QStringLiteral("http.sqlite")).toStdString());
    // Three accounts: root as admin, bob and eve as plain users. eve is kept apart because
    // deletedUserTokenRefused changes her role for good.
    for (const auto &[username, role] : {std::pair{"root", kRoleAdmin}, std::pair{"bob", kRoleUser},
                                         std::pair{"eve", kRoleUser}}) {
      saveUser(*database_, {username, "Name", "Surname", "Πάτρα", role,
                            hashPassword(std::string("pw-") + username)});
    }
    // Tokens last ten minutes of the controlled clock.
    tokens_ = std::make_unique<TokenStore>(*database_, 10min, [this] {
      return std::chrono::system_clock::time_point(std::chrono::seconds(nowSeconds_.load()));
    });
    context_ = std::make_unique<ServerContext>(ServerContext{*database_, *tokens_});
    configureHttpServer(server_);
    addAllRoutes(server_, *context_);

    // Test-only routes: whoami needs any valid bearer token, and admin additionally needs the
    // admin role.
    server_.Get(
        "/api/test/whoami", [this](const httplib::Request &request, httplib::Response &response) {
          replyJson(response, 200, {{"username", requireUser(request, *context_).username}});
        });
    server_.Get(
        "/api/test/admin", [this](const httplib::Request &request, httplib::Response &response) {
          replyJson(response, 200, {{"username", requireAdmin(request, *context_).username}});
        });
    server_.Get("/api/test/throw", [](const httplib::Request &, httplib::Response &) {
      throw std::runtime_error("handler failed");
    });
    // Throws a value that is not a std::exception. It is expected to become the same 500 JSON
    // reply as a std::exception.
    server_.Get("/api/test/throw-other",
                [](const httplib::Request &, httplib::Response &) { throw 42; });
    server_.Get("/api/test/bad-json", [](const httplib::Request &request, httplib::Response &) {
      // Called on a GET with no body, so parsing the body as a JSON object fails with a 400.
      jsonObjectBody(request);
    });

    // Binding on any free port returns the chosen port. listen_after_bind blocks, so it runs on
    // its own thread.
    const int port = server_.bind_to_any_port("127.0.0.1");
    QVERIFY(port > 0);
    serverThread_ = std::thread([this] { server_.listen_after_bind(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_read_timeout(60, 0);
  }

  void cleanupTestCase() {
    while (serverThread_.joinable() && !server_.is_running()) std::this_thread::yield();
    server_.stop();
    if (serverThread_.joinable()) serverThread_.join();
  }

  void bearerCheck_data() {
    // A null QString means no Authorization header at all, which the isNull check tells apart from
    // an empty value.
    QTest::addColumn<QString>("authorization");  // %1 stands for bob's token
    QTest::addColumn<int>("status");
    QTest::newRow("bearer") << QStringLiteral("Bearer %1") << 200;
    QTest::newRow("lower-case scheme") << QStringLiteral("bearer %1") << 200;
    QTest::newRow("no header") << QString() << 401;
    QTest::newRow("empty token") << QStringLiteral("Bearer ") << 401;
    QTest::newRow("basic scheme") << QStringLiteral("Basic %1") << 401;
    QTest::newRow("token without scheme") << QStringLiteral("%1") << 401;
    QTest::newRow("altered token") << QStringLiteral("Bearer %1A") << 401;
    QTest::newRow("made-up token")
        << QStringLiteral("Bearer AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") << 401;
  }
  void bearerCheck() {
    QFETCH(QString, authorization);
    QFETCH(int, status);
    // Each row logs in again to get a fresh, unexpired token for bob.
    const std::string token = loginToken("bob");
    QVERIFY(!token.empty());
    httplib::Headers headers;
    if (!authorization.isNull()) {
      headers.emplace("Authorization",
                      authorization.arg(QString::fromStdString(token)).toStdString());
    }
    const JsonReply reply = send(*client_, "GET", "/api/test/whoami", {}, headers);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.contentType, kJsonContentType);
    if (status == 200) {
      QCOMPARE(reply.json.value("username", std::string()), "bob");
    } else {
      QVERIFY(!reply.json.value("description", std::string()).empty());
    }
  }

  // With a 600-second lifetime, a token issued at time t still works at t + 599 and is refused at
  // t + 600.
  void expiredTokenRefused() {
    const std::string token = loginToken("bob");
    QVERIFY(!token.empty());
    nowSeconds_ += 10 * 60 - 1;
    QCOMPARE(send(*client_, "GET", "/api/test/whoami", {}, bearer(token)).status, 200);
    nowSeconds_ += 1;
    const JsonReply reply = send(*client_, "GET", "/api/test/whoami", {}, bearer(token));
    QCOMPARE(reply.status, 401);
    QCOMPARE(reply.description(), "invalid or expired token.");
    // A new login gives a working token again.
    QCOMPARE(send(*client_, "GET", "/api/test/whoami", {}, bearer(loginToken("bob"))).status, 200);
  }

  void adminCheck() {
    const JsonReply asAdmin =
        send(*client_, "GET", "/api/test/admin", {}, bearer(loginToken("root")));
    QCOMPARE(asAdmin.status, 200);
    QCOMPARE(asAdmin.json.value("username", std::string()), "root");

    const JsonReply asUser =
        send(*client_, "GET", "/api/test/admin", {}, bearer(loginToken("bob")));
    QCOMPARE(asUser.status, 403);
    QCOMPARE(asUser.contentType, kJsonContentType);
    QCOMPARE(asUser.json, nlohmann::json({{"description", "action allowed only for admin"}}));

    // With no header at all the reply is 401 rather than 403, so the token is checked before the
    // role.
    QCOMPARE(send(*client_, "GET", "/api/test/admin").status, 401);
  }

  void deletedUserTokenRefused() {
    const std::string token = loginToken("eve");
    QVERIFY(!token.empty());
    QCOMPARE(send(*client_, "GET", "/api/test/whoami", {}, bearer(token)).status, 200);
    // The role is changed directly in the shared database. The token already issued then stops
    // working at once, and a new login gets the same wording as a wrong password.
    database_->execute("UPDATE users SET role = 'deleted' WHERE username = 'eve'");
    QCOMPARE(send(*client_, "GET", "/api/test/whoami", {}, bearer(token)).status, 401);
    const JsonReply relogin = login(*client_, "eve", "pw-eve");
    QCOMPARE(relogin.status, 401);
    QCOMPARE(relogin.description(), "wrong username or password.");
  }

  void handlerFailuresBecomeJson_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("description");
    QTest::newRow("std exception")
        << QStringLiteral("/api/test/throw") << 500 << QStringLiteral("internal error");
    QTest::newRow("other exception")
        << QStringLiteral("/api/test/throw-other") << 500 << QStringLiteral("internal error");
    QTest::newRow("refusal") << QStringLiteral("/api/test/bad-json") << 400
                             << QStringLiteral("request body is not valid JSON.");
    QTest::newRow("unknown path") << QStringLiteral("/api/test/none") << 404
                                  << QStringLiteral("not found");
  }
  // After every failure a normal login still succeeds, so a throwing handler does not take the
  // server down.
  void handlerFailuresBecomeJson() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, description);
    const JsonReply reply = send(*client_, "GET", path.toStdString());
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.contentType, kJsonContentType);
    QCOMPARE(reply.json, nlohmann::json({{"description", description.toStdString()}}));
    // The server keeps serving afterwards.
    QCOMPARE(login(*client_, "bob", "pw-bob").status, 200);
  }
};

QTEST_GUILESS_MAIN(TestServerHttp)
#include "test_server_http.moc"

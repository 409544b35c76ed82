// Every endpoint of the server, walked with every kind of missing or bad
// credential, and every text field fed with values that look like SQL or
// paths. A new endpoint joins by adding one row to kEndpoints below.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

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

namespace {

// Who may call an endpoint.
enum class Access { Public, User, Admin };

// One row per route: method and path identify it, access decides which credential cases apply, and
// body must be accepted once a valid token is sent.
struct Endpoint {
  const char *method;  // "GET" or "POST"
  const char *path;
  Access access;
  // A body the endpoint accepts (2xx) from the least privileged caller it
  // allows, on the fixture's data: "clerk" (user, password "pw-clerk"),
  // "root" (admin), and "target" (user), which only the delete row removes.
  const char *body;
  // What a plain user gets on an administrator-only endpoint (status 403).
  const char *userRefusal = "action allowed only for admin";
};

// ---- One row per endpoint of the server. ----
const std::vector<Endpoint> kEndpoints{
    {"POST", "/api/auth/login", Access::Public, R"({"username":"clerk","password":"pw-clerk"})"},
    {"GET", "/api/get/users", Access::Admin, ""},
    {"POST", "/api/auth/register", Access::Admin,
     R"({"username":"newcomer","password":"pw-new","confirm_password":"pw-new","name":"Νέος",)"
     R"("surname":"Χρήστης","office":"Πάτρα","role":"user"})",
     "only the admin can register new users."},
    {"POST", "/api/auth/delete", Access::Admin, R"({"username":"target"})"},
    {"GET", "/api/corvane/get/daily_tracking", Access::User, ""},
    {"GET", "/api/corvane/get/daily_tracking_all", Access::Admin, ""},
    {"GET", "/api/corvane/get/box_tracking", Access::User, ""},
    {"GET", "/api/corvane/get/box_tracking_pending", Access::User, ""},
    {"POST", "/api/corvane/send/daily_tracking_history", Access::User,
     R"({"protocol_number":"1234567"})"},
    {"POST", "/api/corvane/send/box_tracking_history", Access::User,
     R"({"protocol_number":"1234567"})"},
    {"POST", "/api/corvane/send/daily_tracking", Access::User,
     R"({"protocol_number":"1234567","username":"clerk","office":"Πάτρα","date":"15/12/2026",)"
     R"("notes":""})"},
    {"POST", "/api/corvane/send/daily_tracking_many", Access::User,
     R"({"rows":[{"protocol_number":"1234568","username":"clerk","office":"Πάτρα",)"
     R"("date":"15/12/2026","notes":"α"}]})"},
    {"POST", "/api/corvane/send/box_tracking_many", Access::User,
     R"({"rows":[{"protocol_number":"1234567","username":"clerk","delivery_from":"Πάτρα",)"
     R"("delivery_to":null,"date":null,"notes":""}]})"},
};
// ---- End of the endpoint rows. ----

constexpr auto kTokenLifetime = 10min;

// Every row of every table, to tell that a refused request wrote nothing.
std::vector<std::vector<SqlRow>> snapshot(Database &database) {
  // Reads every table sqlite_master lists, by name, each ordered by rowid, so two snapshots
  // compare equal only when nothing in the database changed, whatever tables the schema holds.
  std::vector<std::vector<SqlRow>> tables;
  for (const SqlRow &table :
       database.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    // The names come from the server's own schema.
    tables.push_back(database.query("SELECT * FROM \"" + textAt(table, 0) + "\" ORDER BY rowid"));
  }
  return tables;
}

QByteArray endpointName(const Endpoint &endpoint) {
  // Gives "METHOD path", used as data row name and in messages, and the same form
  // everyRouteHasARow builds from the sources.
  return QByteArray(endpoint.method) + ' ' + endpoint.path;
}

}  // namespace

// Runs the whole server on a loopback port over a temporary SQLite file with five users, all of
// office Πάτρα; the token store reads its time from nowSeconds_, so expired tokens can be made
// without waiting.
class TestServerSecurity : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<TokenStore> tokens_;
  std::unique_ptr<ServerContext> context_;
  httplib::Server server_;
  std::thread serverThread_;
  std::unique_ptr<httplib::Client> client_;
  // The token store's clock in seconds; atomic because the server thread reads it through the
  // clock lambda while expiredToken changes it on the test thread.
  std::atomic<std::int64_t> nowSeconds_{1700000000};
  std::string deletedUserToken_;
  // Tokens of two users no longer allowed in, made in initTestCase; both must be refused as
  // invalid.
  std::string demotedUserToken_;
  // Signing in costs a password check each time: one token each, kept.
  std::string rootToken_;
  std::string clerkToken_;

  std::string loginToken(const std::string &username) {
    // Every fixture password is "pw-" plus the name; any reply other than 200 yields an empty
    // token, which the callers' QVERIFY catches.
    const JsonReply reply = login(*client_, username, "pw-" + username);
    return reply.status == 200 ? reply.json.value("jwt_token", std::string()) : std::string();
  }

  // A token issued one lifetime and a second ago, so it expired a second
  // ago. Issued by the store itself: a login would cost a password check.
  std::string expiredToken() {
    // Trace: clock at t, set back to t − 600 − 1, token issued, clock restored to t, so the
    // token's life ended one second before now.
    const std::int64_t now = nowSeconds_;
    nowSeconds_ = now - std::chrono::seconds(kTokenLifetime).count() - 1;
    const std::string token = tokens_->issue("clerk");
    nowSeconds_ = now;
    return token;
  }

  JsonReply call(const Endpoint &endpoint, const httplib::Headers &headers) {
    // Always sends the row's own body, so a refusal can only come from the headers.
    return send(*client_, endpoint.method, endpoint.path, endpoint.body, headers);
  }

  JsonReply adminPost(const std::string &path, const nlohmann::json &body) {
    return postJson(*client_, path, body, bearer(rootToken_));
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    database_ =
        std::make_unique<Database>(dir_.filePath(QStringLiteral("security.sqlite")).toStdString());
    for (const auto &[username, role] :
         {std::pair{"root", kRoleAdmin}, std::pair{"clerk", kRoleUser},
          std::pair{"target", kRoleUser}, std::pair{"leaver", kRoleUser},
          std::pair{"demoted", kRoleUser}}) {
      saveUser(*database_, {username, "Όνομα", "Επώνυμο", "Πάτρα", role,
                            hashPassword(std::string("pw-") + username)});
    }
    // The store reads time through this lambda instead of the system clock.
    tokens_ = std::make_unique<TokenStore>(*database_, kTokenLifetime, [this] {
      return std::chrono::system_clock::time_point(std::chrono::seconds(nowSeconds_.load()));
    });
    context_ = std::make_unique<ServerContext>(ServerContext{*database_, *tokens_});
    configureHttpServer(server_);
    addAllRoutes(server_, *context_);
    const int port = server_.bind_to_any_port("127.0.0.1");
    QVERIFY(port > 0);
    serverThread_ = std::thread([this] { server_.listen_after_bind(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_read_timeout(60, 0);

    // Real logins, one per user, kept for every later test.
    rootToken_ = loginToken("root");
    clerkToken_ = loginToken("clerk");
    QVERIFY(!rootToken_.empty() && !clerkToken_.empty());
    // A user deleted through the server, holding a token from before.
    deletedUserToken_ = loginToken("leaver");
    QVERIFY(!deletedUserToken_.empty());
    // Deletion through the endpoint answers 201; the token taken just before stays in hand.
    QCOMPARE(adminPost("/api/auth/delete", {{"username", "leaver"}}).status, 201);
    // A user whose row says deleted while its token row still exists.
    demotedUserToken_ = loginToken("demoted");
    QVERIFY(!demotedUserToken_.empty());
    // Set directly in SQL, bypassing the delete endpoint, so only the user row marks the user as
    // deleted.
    database_->execute("UPDATE users SET role = 'deleted' WHERE username = 'demoted'");
  }

  void cleanupTestCase() {
    while (serverThread_.joinable() && !server_.is_running()) std::this_thread::yield();
    server_.stop();
    if (serverThread_.joinable()) serverThread_.join();
  }

  // Every route the server's sources register has a row above.
  void everyRouteHasARow() {
    std::set<std::string> listed;
    for (const Endpoint &endpoint : kEndpoints) listed.insert(endpointName(endpoint).toStdString());
    // Matches calls such as .Get("/path" or .Post ( "/path" with any spacing; group 1 is the
    // method, group 2 the path from its leading slash.
    const QRegularExpression route(
        QStringLiteral("\\.\\s*(Get|Post|Put|Patch|Delete)\\s*\\(\\s*\"(/[^\"]*)\""));
    const QDir sources(QStringLiteral(CORVANE_SERVER_SOURCE_DIR));
    // Only .cpp files directly in that directory; subdirectories are not read.
    const QStringList files = sources.entryList({QStringLiteral("*.cpp")}, QDir::Files);
    QVERIFY(!files.isEmpty());
    int found = 0;
    for (const QString &name : files) {
      QFile file(sources.filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(file.readAll());
      for (const QRegularExpressionMatch &match : route.globalMatch(text)) {
        ++found;
        const std::string key =
            match.captured(1).toUpper().toStdString() + " " + match.captured(2).toStdString();
        QVERIFY2(listed.count(key) == 1,
                 qPrintable(QStringLiteral("%1 registers %2 without a row in kEndpoints")
                                .arg(name, QString::fromStdString(key))));
      }
    }
    // At least as many matches as rows, so a scan matching nothing cannot pass.
    QVERIFY(found >= static_cast<int>(kEndpoints.size()));
  }

  void credentials_data() {
    QTest::addColumn<int>("row");
    // One data row per endpoint, named "METHOD path", carrying its index in kEndpoints.
    for (std::size_t i = 0; i < kEndpoints.size(); ++i) {
      QTest::newRow(endpointName(kEndpoints[i]).constData()) << static_cast<int>(i);
    }
  }
  // Each kind of bad credential is refused with its own description and
  // changes nothing; a public endpoint ignores the header altogether.
  void credentials() {
    QFETCH(int, row);
    const Endpoint &endpoint = kEndpoints[static_cast<std::size_t>(row)];

    struct Case {
      const char *name;
      httplib::Headers headers;
      int status;
      std::string description;
    };
    const std::string missing = "missing bearer token.";
    const std::string invalid = "invalid or expired token.";
    // A header without exactly one token after "Bearer" counts as missing; a token the store does
    // not accept counts as invalid: made up, SQL text, altered by one character, expired, or of a
    // deleted or marked-deleted user.
    std::vector<Case> cases{
        {"no header", {}, 401, missing},
        {"empty header", {{"Authorization", ""}}, 401, missing},
        {"scheme only", {{"Authorization", "Bearer"}}, 401, missing},
        {"other scheme", {{"Authorization", "Basic " + rootToken_}}, 401, missing},
        {"token without scheme", {{"Authorization", rootToken_}}, 401, missing},
        {"two tokens", {{"Authorization", "Bearer a b"}}, 401, missing},
        {"made-up token", bearer(std::string(43, 'A')), 401, invalid},
        {"SQL as token", bearer("x'OR'1'='1"), 401, invalid},
        {"altered token", bearer(rootToken_ + "x"), 401, invalid},
        {"expired token", bearer(expiredToken()), 401, invalid},
        {"deleted user's token", bearer(deletedUserToken_), 401, invalid},
        {"token of a user marked deleted", bearer(demotedUserToken_), 401, invalid},
    };
    // Only administrator endpoints add a valid plain user's token, refused with 403 and the row's
    // userRefusal.
    if (endpoint.access == Access::Admin) {
      cases.push_back({"plain user's token", bearer(clerkToken_), 403, endpoint.userRefusal});
    }

    for (const Case &c : cases) {
      const auto before = snapshot(*database_);
      const JsonReply reply = call(endpoint, c.headers);
      const QByteArray where = endpointName(endpoint) + ", " + c.name;
      // A public endpoint must answer 2xx whatever the header, and its database is not compared.
      if (endpoint.access == Access::Public) {
        QVERIFY2(reply.status >= 200 && reply.status < 300, where.constData());
        continue;
      }
      QVERIFY2(reply.status == c.status,
               (where + ": status " + QByteArray::number(reply.status)).constData());
      // A refusal must be JSON whose only key is "description", with exactly the expected text.
      QVERIFY2(reply.contentType == kJsonContentType, where.constData());
      QVERIFY2(reply.json == nlohmann::json({{"description", c.description}}),
               (where + ": " + QByteArray::fromStdString(reply.body)).constData());
      QVERIFY2(snapshot(*database_) == before, (where + ": something was written").constData());
    }
  }

  void acceptedWithValidToken_data() { credentials_data(); }
  // The rows' bodies are good ones: the refusals above came from the
  // credentials, not from the body.
  void acceptedWithValidToken() {
    QFETCH(int, row);
    const Endpoint &endpoint = kEndpoints[static_cast<std::size_t>(row)];
    // Administrator endpoints get root's token, the others clerk's; this runs after credentials,
    // whose refusals wrote nothing, so the delete row still finds target and register's newcomer
    // is still free.
    const JsonReply reply =
        call(endpoint, bearer(endpoint.access == Access::Admin ? rootToken_ : clerkToken_));
    QVERIFY2(reply.status >= 200 && reply.status < 300,
             (QByteArray::number(reply.status) + ' ' + QByteArray::fromStdString(reply.body))
                 .constData());
  }

  void hostileTexts_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("quote and drop") << QStringLiteral("x'); DROP TABLE users; --");
    QTest::newRow("always true") << QStringLiteral("' OR '1'='1");
    QTest::newRow("double quote and delete") << QStringLiteral("\"; DELETE FROM tokens; --");
    QTest::newRow("comment") << QStringLiteral("root'--");
    QTest::newRow("like wildcards") << QStringLiteral("%_%");
    QTest::newRow("relative path") << QStringLiteral("../../../../etc/passwd");
    QTest::newRow("windows path") << QStringLiteral("..\\..\\Windows\\System32\\config");
    QTest::newRow("absolute path") << QStringLiteral("/tmp/corvane-written-by-a-name");
    QTest::newRow("encoded path") << QStringLiteral("%2e%2e%2f%2e%2e%2fsecurity.sqlite");
    QTest::newRow("shell") << QStringLiteral("$(touch pwned) `id` ${HOME}");
    QTest::newRow("format") << QStringLiteral("%s%s%n%x");
    QTest::newRow("greek and blanks") << QStringLiteral("  Ωμέγα ' ; -- ");
  }
  // A registration whose every text looks like SQL or a path is stored and
  // returned verbatim, can sign in, is deleted alone, and touches nothing else.
  void hostileTexts() {
    QFETCH(QString, value);
    const std::string text = value.toStdString();
    // The "user " prefix keeps the name apart from every fixture user, for example from root for
    // "root'--".
    const std::string username = "user " + text;
    // Listing of the database directory, hidden entries included, to show afterwards that no text
    // created a file.
    const QStringList filesBefore = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden);

    // Users before registration; the endpoint must list them in the same order with the new user
    // last.
    auto others = listUsers(*database_);
    const JsonReply registered = adminPost("/api/auth/register", {{"username", username},
                                                                  {"password", text},
                                                                  {"confirm_password", text},
                                                                  {"name", text},
                                                                  {"surname", text},
                                                                  {"office", text},
                                                                  {"role", "user"}});
    QCOMPARE(registered.status, 201);

    const JsonReply listed = send(*client_, "GET", "/api/get/users", {}, bearer(rootToken_));
    QCOMPARE(listed.status, 200);
    const nlohmann::json &rows = listed.json.at("data");
    QCOMPARE(rows.size(), others.size() + 1);
    for (std::size_t i = 0; i < others.size(); ++i) {
      QCOMPARE(rows[i].at("username").get<std::string>(), others[i].username);
      QCOMPARE(rows[i].at("name").get<std::string>(), others[i].name);
      QCOMPARE(rows[i].at("role").get<std::string>(), others[i].role);
    }
    QCOMPARE(rows.back(), nlohmann::json({{"username", username},
                                          {"name", text},
                                          {"surname", text},
                                          {"role", "user"},
                                          {"office", text}}));

    // The password is the value itself, exactly.
    const JsonReply signedIn = login(*client_, username, text);
    QCOMPARE(signedIn.status, 200);
    QCOMPARE(signedIn.json.at("office").get<std::string>(), text);
    // A trailing space makes the sign-in fail with 401: the password is compared exactly, not
    // trimmed.
    QCOMPARE(login(*client_, username, text + " ").status, 401);

    others = listUsers(*database_);
    const JsonReply deleted = adminPost("/api/auth/delete", {{"username", username}});
    QCOMPARE(deleted.status, 201);
    const auto after = listUsers(*database_);
    QCOMPARE(after.size(), others.size());
    // The user count stays the same and only the removed user's role becomes kRoleDeleted; no
    // password hash changes.
    for (std::size_t i = 0; i < after.size(); ++i) {
      QCOMPARE(after[i].role,
               after[i].username == username ? std::string(kRoleDeleted) : others[i].role);
      QCOMPARE(after[i].passwordHash, others[i].passwordHash);
    }
    // Deleted: the session of that login no longer works.
    QCOMPARE(send(*client_, "GET", "/api/get/users", {},
                  bearer(signedIn.json.at("jwt_token").get<std::string>()))
                 .status,
             401);

    // The database directory is unchanged, and the absolute-path value created nothing under /tmp.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden), filesBefore);
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/corvane-written-by-a-name")));
  }
};

QTEST_GUILESS_MAIN(TestServerSecurity)
#include "test_server_security.moc"

// User administration on the server: the list, the registration rules and
// the deletion rules, through the HTTP layer in-process.
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <map>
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

// The description shared by every registration refused for its values; missing or wrongly typed
// fields get their own texts in registration_data, so for these rows only the status and the
// unchanged table tell the rules apart.
const std::string kRegistrationProblem = "there was a problem with the registration.";

// The password and its confirmation are "pw-" + username, the same rule the fixture uses, so a
// registered "newbie" can then sign in with "pw-newbie" through tokenOf.
nlohmann::json goodRegistration(const std::string &username, const std::string &role = "user") {
  return {{"username", username},
          {"password", "pw-" + username},
          {"confirm_password", "pw-" + username},
          {"name", "Όνομα"},
          {"surname", "Επώνυμο"},
          {"office", "Πάτρα"},
          {"role", role}};
}

// Hashing is slow on purpose; every fixture reuses one hash per password.
std::string cachedHash(const std::string &password) {
  // Static, so the cache lasts across fixtures and test functions: "pw-root", for example, is
  // hashed by the first fixture and reused by every later one.
  static std::map<std::string, std::string> hashes;
  auto found = hashes.find(password);
  if (found == hashes.end()) found = hashes.emplace(password, hashPassword(password)).first;
  return found->second;
}

// A server on a fresh database holding the administrator "root" and the
// user "clerk"; every password is "pw-" + the user name.
class Fixture {
 public:
  // Users are saved before the token store and routes exist, so stored() always starts with root
  // then clerk. The port is bound before the listening thread starts, so port_ and client_ are
  // usable as soon as the constructor returns.
  Fixture() {
    database_ =
        std::make_unique<Database>(dir_.filePath(QStringLiteral("users.sqlite")).toStdString());
    addUser("root", kRoleAdmin);
    addUser("clerk", kRoleUser);
    tokens_ = std::make_unique<TokenStore>(*database_, 60min);
    context_ = std::make_unique<ServerContext>(ServerContext{*database_, *tokens_});
    configureHttpServer(server_);
    addAllRoutes(server_, *context_);
    const int port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    port_ = port;
    client_ = newClient();
  }
  // Waits until the accept loop on thread_ reports running, so stop() does not run before
  // listen_after_bind has begun; join then returns once that loop ends.
  ~Fixture() {
    while (!server_.is_running()) std::this_thread::yield();
    server_.stop();
    thread_.join();
  }

  // Writes straight to the database with the same name, surname and office as goodRegistration and
  // the cached hash of "pw-" + username. Any role constant is accepted, which lets tests plant
  // users already marked deleted.
  void addUser(const std::string &username, const char *role) {
    saveUser(*database_,
             {username, "Όνομα", "Επώνυμο", "Πάτρα", role, cachedHash("pw-" + username)});
  }
  // A session for the user, straight from the token store: signing in costs
  // a password check, which only the tests of signing in need.
  std::string issuedToken(const std::string &username) { return tokens_->issue(username); }
  // Signs in through the HTTP route and gives an empty string for any status other than 200, so
  // empty() means the user cannot sign in.
  std::string tokenOf(const std::string &username) {
    const JsonReply reply = login(*client_, username, "pw-" + username);
    return reply.status == 200 ? reply.json.value("jwt_token", std::string()) : std::string();
  }
  JsonReply post(const std::string &path, const nlohmann::json &body, const std::string &token) {
    return postJson(*client_, path, body, bearer(token));
  }
  JsonReply users(const std::string &token) {
    return send(*client_, "GET", "/api/get/users", {}, bearer(token));
  }
  // Reads the table directly, bypassing HTTP, in the order rows were added: front() is root and
  // back() is the newest row.
  std::vector<User> stored() { return listUsers(*database_); }
  httplib::Client &client() { return *client_; }
  // A client of its own, for a request on another thread.
  std::unique_ptr<httplib::Client> newClient() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_read_timeout(60, 0);
    return client;
  }

 private:
  // Declared first, so it is destroyed last: the temporary folder outlives the database, token
  // store and server that use its file.
  QTemporaryDir dir_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<TokenStore> tokens_;
  std::unique_ptr<ServerContext> context_;
  httplib::Server server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
};

}  // namespace

class TestServerUsers : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listShowsEveryUserWithoutSecrets() {
    Fixture server;
    // A deleted user stays in the list with role "deleted", so the list does not filter by role.
    server.addUser("gone", kRoleDeleted);
    const JsonReply reply = server.users(server.issuedToken("root"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json.at("code"), "success");
    const nlohmann::json row = {{"name", "Όνομα"}, {"surname", "Επώνυμο"}, {"office", "Πάτρα"}};
    nlohmann::json expected = nlohmann::json::array();
    // Built in insertion order (root, clerk, then gone). Comparing the whole array means any extra
    // key, such as a hash, fails the test.
    for (const auto &[username, role] :
         {std::pair{"root", "admin"}, std::pair{"clerk", "user"}, std::pair{"gone", "deleted"}}) {
      nlohmann::json entry = row;
      entry["username"] = username;
      entry["role"] = role;
      expected.push_back(entry);
    }
    // In the order they were added; no hash or other column leaks.
    QCOMPARE(reply.json.at("data"), expected);
  }

  void registration_data() {
    QTest::addColumn<QByteArray>("change");  // JSON merged into a good registration of "newbie"
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("description");
    const QByteArray problem = QByteArray::fromStdString(kRegistrationProblem);
    // The description column is only compared when the status is not 201.
    QTest::newRow("good user") << QByteArray("{}") << 201 << QByteArray();
    QTest::newRow("good admin") << QByteArray(R"({"role":"admin"})") << 201 << QByteArray();
    QTest::newRow("passwords differ")
        << QByteArray(R"({"confirm_password":"pw-newbiE"})") << 400 << problem;
    QTest::newRow("existing name") << QByteArray(R"({"username":"clerk"})") << 409 << problem;
    // The deleted user's row remains, so its name stays taken and registration gets 409, not 201.
    QTest::newRow("deleted user's name") << QByteArray(R"({"username":"gone"})") << 409 << problem;
    QTest::newRow("role deleted") << QByteArray(R"({"role":"deleted"})") << 400 << problem;
    QTest::newRow("greek role text") << QByteArray(R"({"role":"Διαχειριστής"})") << 400 << problem;
    QTest::newRow("empty username") << QByteArray(R"({"username":""})") << 400 << problem;
    QTest::newRow("empty password")
        << QByteArray(R"({"password":"","confirm_password":""})") << 400 << problem;
    QTest::newRow("empty office") << QByteArray(R"({"office":""})") << 400 << problem;
    QTest::newRow("line break in username")
        << QByteArray(R"({"username":"new\nbie"})") << 400 << problem;
    // A name of 201 characters must be refused.
    QTest::newRow("over-long name")
        << QByteArray(R"({"name":")" + QByteArray(201, 'n') + R"("})") << 400 << problem;
    // merge_patch removes "surname" entirely, and the reply names the field instead of giving the
    // shared registration text.
    QTest::newRow("missing surname")
        << QByteArray(R"({"surname":null})") << 400 << QByteArray(R"(field "surname" is missing.)");
    QTest::newRow("number as office")
        << QByteArray(R"({"office":7})") << 400 << QByteArray(R"(field "office" must be text.)");
  }
  void registration() {
    QFETCH(QByteArray, change);
    QFETCH(int, status);
    QFETCH(QByteArray, description);
    Fixture server;
    server.addUser("gone", kRoleDeleted);
    nlohmann::json body = goodRegistration("newbie");
    // For example {"role":"admin"} turns the role from "user" into "admin" and leaves every other
    // field of the good registration as it is.
    body.merge_patch(nlohmann::json::parse(change.toStdString()));  // null removes a key
    // The snapshot lets a refusal be checked against every row's count, role and hash.
    const auto before = server.stored();

    // issuedToken skips the password check that signing in costs.
    const JsonReply reply = server.post("/api/auth/register", body, server.issuedToken("root"));
    QCOMPARE(reply.status, status);
    if (status != 201) {
      QCOMPARE(reply.description(), description.toStdString());
      const auto after = server.stored();
      // An equal size shows no row was inserted; equal roles and hashes show that the existing
      // "clerk" or "gone" row was not overwritten by the 409 cases.
      QCOMPARE(after.size(), before.size());
      for (std::size_t i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].role, before[i].role);
        QCOMPARE(after[i].passwordHash, before[i].passwordHash);
      }
      return;
    }
    QCOMPARE(reply.json.at("code"), "success");
    // back() is the new row because stored() lists rows in the order they were added.
    const User added = server.stored().back();
    QCOMPARE(added.username, body["username"].get<std::string>());
    QCOMPARE(added.role, body["role"].get<std::string>());
    // rfind at position 0 is a starts-with test: the hash must be stored in the argon2id encoded
    // form.
    QVERIFY(added.passwordHash.rfind("$argon2id$", 0) == 0);
    // Signing in with "pw-newbie" shows the stored hash matches the password that was sent.
    QVERIFY(!server.tokenOf("newbie").empty());
  }

  void onlyAdministratorsRegister() {
    Fixture server;
    const JsonReply reply = server.post("/api/auth/register", goodRegistration("newbie", "admin"),
                                        server.issuedToken("clerk"));
    QCOMPARE(reply.status, 403);
    QCOMPARE(reply.description(), "only the admin can register new users.");
    // Still only root and clerk: the refused registration added no row.
    QCOMPARE(server.stored().size(), std::size_t(2));
  }

  void deletion_data() {
    QTest::addColumn<QByteArray>("username");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("description");
    QTest::newRow("plain user") << QByteArray("clerk") << 201 << QByteArray();
    QTest::newRow("other administrator") << QByteArray("second") << 201 << QByteArray();
    // Allowed only because "second" remains an administrator; lastAdministratorStays covers the
    // opposite case.
    QTest::newRow("oneself, another admin left") << QByteArray("root") << 201 << QByteArray();
    QTest::newRow("unknown") << QByteArray("nobody") << 404 << QByteArray("no such user.");
    QTest::newRow("already deleted") << QByteArray("gone") << 404 << QByteArray("no such user.");
    // Names are matched by exact case, so "Clerk" is not "clerk".
    QTest::newRow("name differs in case")
        << QByteArray("Clerk") << 404 << QByteArray("no such user.");
  }
  // A deleted user keeps its row, loses its sessions and cannot sign in;
  // nobody else changes.
  void deletion() {
    QFETCH(QByteArray, username);
    QFETCH(int, status);
    QFETCH(QByteArray, description);
    Fixture server;
    server.addUser("second", kRoleAdmin);
    server.addUser("gone", kRoleDeleted);
    const std::string name = username.toStdString();
    // Empty for "nobody", "gone" and "Clerk", who cannot sign in; the token is only used after a
    // 201.
    const std::string victimToken = server.tokenOf(name);
    const auto before = server.stored();

    const JsonReply reply =
        server.post("/api/auth/delete", {{"username", name}}, server.issuedToken("root"));
    QCOMPARE(reply.status, status);
    const auto after = server.stored();
    QCOMPARE(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      // Only the named row may change, and only its role, to deleted; every password hash stays as
      // it was.
      const bool removed = status == 201 && after[i].username == name;
      QCOMPARE(after[i].role, removed ? std::string(kRoleDeleted) : before[i].role);
      QCOMPARE(after[i].passwordHash, before[i].passwordHash);
    }
    if (status != 201) {
      QCOMPARE(reply.description(), description.toStdString());
      return;
    }
    QCOMPARE(reply.json.at("code"), "success");
    // The deleted user's earlier session is now refused.
    QCOMPARE(server.users(victimToken).status, 401);
    const JsonReply relogin = login(server.client(), name, "pw-" + name);
    QCOMPARE(relogin.status, 401);
    // A deleted user gets the same text as a wrong password.
    QCOMPARE(relogin.description(), "wrong username or password.");
  }

  void lastAdministratorStays() {
    Fixture server;
    server.addUser("second", kRoleAdmin);
    // Issued before "second" is deleted, to show at the end that deletion ends its sessions.
    const std::string second = server.issuedToken("second");
    // The first deletion leaves root as the only administrator.
    QCOMPARE(server.post("/api/auth/delete", {{"username", "second"}}, server.issuedToken("root"))
                 .status,
             201);
    const JsonReply reply =
        server.post("/api/auth/delete", {{"username", "root"}}, server.issuedToken("root"));
    QCOMPARE(reply.status, 409);
    QCOMPARE(reply.description(), "the last administrator cannot be deleted.");
    // front() is root, still an administrator after the refused deletion.
    QCOMPARE(server.stored().front().role, std::string(kRoleAdmin));
    QVERIFY(!server.tokenOf("root").empty());
    // The deleted administrator's old token fails authentication with 401, before any rule about
    // the last administrator applies.
    QCOMPARE(server.post("/api/auth/delete", {{"username", "root"}}, second).status, 401);
  }

  // Two administrators deleting each other at the same moment leave one.
  void mutualDeletionLeavesOneAdministrator() {
    // Several rounds, each with a fresh fixture, because the timing of the two requests varies
    // from run to run.
    for (int round = 0; round < 5; ++round) {
      Fixture server;
      server.addUser("second", kRoleAdmin);
      const std::string rootToken = server.issuedToken("root");
      const std::string secondToken = server.issuedToken("second");
      JsonReply first;
      JsonReply other;
      auto clientA = server.newClient();
      auto clientB = server.newClient();
      // Two threads with separate clients send opposite deletions at once; the server must treat
      // each check-and-delete as one step so that exactly one succeeds.
      std::thread a([&] {
        first = postJson(*clientA, "/api/auth/delete", {{"username", "second"}}, bearer(rootToken));
      });
      std::thread b([&] {
        other = postJson(*clientB, "/api/auth/delete", {{"username", "root"}}, bearer(secondToken));
      });
      a.join();
      b.join();
      int admins = 0;
      for (const User &user : server.stored()) admins += user.role == kRoleAdmin ? 1 : 0;
      QCOMPARE(admins, 1);
      // Adding the two booleans counts the 201 replies; exactly one must succeed.
      QCOMPARE((first.status == 201) + (other.status == 201), 1);
    }
  }
};

QTEST_GUILESS_MAIN(TestServerUsers)
#include "test_server_users.moc"

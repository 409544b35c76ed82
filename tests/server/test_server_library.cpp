// Unit tests of the server library: storage, hashing, tokens, the bearer
// check helper and command-line parsing, without any HTTP.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <set>

#include "auth_check.h"
#include "database.h"
#include "json_reply.h"
#include "password_hash.h"
#include "server_options.h"
#include "token_store.h"
#include "user_store.h"

using namespace corvane::server;
using namespace std::chrono_literals;

// Unit tests for the server's storage, password hashing, random passwords, token store,
// bearer-header parsing, role checks and command-line parsing, all called directly without HTTP.
// Each test function, and each data row, gets a fresh SQLite file from init() and loses it in
// cleanup(), so tests share no rows. Token tests drive a TokenStore whose clock reads the
// fixture's now_, so moving now_ forward makes tokens expire without waiting. The metatype
// declaration lets std::vector<std::string> serve as a QTest data column for the command-line
// rows.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Argon2 is slow by design; tests that do not check passwords share one hash.
User makeUser(const std::string &username, const std::string &role) {
  // A function-local static, so the hash is computed on the first call only and every later user
  // shares it; all these users therefore have the password "pw".
  static const std::string hash = hashPassword("pw");
  // Fields in order: username, name, surname, office, role, password hash, as the aggregate
  // initialisation of User expects.
  return {username, "Name", "Surname", "Πάτρα", role, hash};
}

std::int64_t countRows(Database &database, const std::string &table) {
  // Reads the single count(*) row and takes its column 0; the table name is pasted into the SQL
  // text, so only the fixed names used in this file are passed.
  return integerAt(database.query("SELECT count(*) FROM " + table).at(0), 0);
}

}  // namespace

// The fixture holds one open Database per test in database_, and a fake clock in now_ that token
// stores built by makeTokens read.
class TestServerLibrary : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Database> database_;
  // Numbers the per-test files test1.sqlite, test2.sqlite and so on inside dir_, so no test
  // reopens a file left by an earlier one.
  int databaseCount_ = 0;
  // A fixed instant rather than the real time, so expiry checks give the same result on every run;
  // init() restores it because tests move it forward.
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::time_point(1700000000s);

  TokenStore makeTokens(std::chrono::minutes lifetime) {
    // The lambda captures this and returns now_ on each call, so later changes to now_ are seen by
    // the store. It also uses *database_, so the returned store must not outlive the current
    // test's database.
    return TokenStore(*database_, lifetime, [this] { return now_; });
  }

 private Q_SLOTS:
  // QtTest calls init() before each test function and before each data row, so every row starts on
  // an empty database.
  void init() {
    QVERIFY(dir_.isValid());
    // A fresh file per test function and data row.
    const std::string file =
        dir_.filePath(QStringLiteral("test%1.sqlite").arg(++databaseCount_)).toStdString();
    // Assigning the new pointer closes any previous connection before the new file is used.
    database_ = std::make_unique<Database>(file);
    now_ = std::chrono::system_clock::time_point(1700000000s);
  }
  // Closes the connection after each test so the next init() starts cleanly.
  void cleanup() { database_.reset(); }

  // Uses its own file rather than database_, so it can close the connection and open the same file
  // again.
  void databaseUsesWalAndKeepsDataWhenReopened() {
    const auto file = dir_.filePath(QStringLiteral("reopen.sqlite")).toStdString();
    {
      Database database(file);
      // journal_mode answers with a single text row naming the mode.
      QCOMPARE(textAt(database.query("PRAGMA journal_mode").at(0), 0), "wal");
      // The inner scope ends here, so the first connection is closed before the file is reopened.
      saveUser(database, makeUser("bob", kRoleUser));
    }
    Database reopened(file);
    QVERIFY(findUser(reopened, "bob").has_value());
  }

  void databaseRefusesMisuse() {
    // One placeholder but no bound value: a mismatch in parameter count must throw, not run with a
    // default.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, database_->execute("SELECT ?", {}));
    // The opposite mismatch: a value given for SQL with no placeholder.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, database_->execute("SELECT 1", {std::int64_t{1}}));
    // A second statement must never slip through behind a first one.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, database_->execute("SELECT 1; DELETE FROM users", {}));
    // Plain invalid SQL also reports through DatabaseError; here the parameter list is left to its
    // default.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, database_->execute("NOT SQL AT ALL"));
  }

  void transactionRollsBackOnException() {
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, database_->transaction([&] {
      saveUser(*database_, makeUser("carol", kRoleUser));
      throw std::runtime_error("abandon");
    }));
    // The insert made inside the lambda must be gone, because the exception rolled the transaction
    // back.
    QVERIFY(!findUser(*database_, "carol").has_value());
    // The connection is usable again afterwards.
    QVERIFY(!saveUser(*database_, makeUser("carol", kRoleUser)));
    QVERIFY(findUser(*database_, "carol").has_value());
  }

  void passwordHashIsSaltedArgon2id() {
    const std::string first = hashPassword("correct horse");
    const std::string second = hashPassword("correct horse");
    QVERIFY(first.starts_with("$argon2id$"));
    // Hashing the same password twice gives different strings, which shows each hash carries its
    // own random salt.
    QVERIFY(first != second);
    QVERIFY(first.find("correct horse") == std::string::npos);
    QVERIFY(verifyPassword(first, "correct horse"));
    QVERIFY(verifyPassword(second, "correct horse"));
    // A trailing space, a case change and an empty password must all fail.
    QVERIFY(!verifyPassword(first, "correct horse "));
    QVERIFY(!verifyPassword(first, "Correct horse"));
    QVERIFY(!verifyPassword(first, ""));
  }

  void malformedHashNeverMatches_data() {
    QTest::addColumn<QByteArray>("hash");
    // Each row is a string that is not a valid encoded hash: empty, plain text, cut to 30
    // characters, or 4096 dollar signs.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain text") << QByteArray("secret");
    QTest::newRow("truncated") << QByteArray::fromStdString(hashPassword("secret")).left(30);
    QTest::newRow("overlong") << QByteArray(4096, '$');
  }
  void malformedHashNeverMatches() {
    QFETCH(QByteArray, hash);
    QVERIFY(!verifyPassword(hash.toStdString(), "secret"));
    // Also checks that the stored text, used as the password, does not match itself.
    QVERIFY(!verifyPassword(hash.toStdString(), hash.toStdString()));
  }

  void randomPasswordUsesSafeAlphabet() {
    const QRegularExpression safe(
        QStringLiteral("^[abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789]{16}$"));
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
      const std::string password = randomPassword();
      QVERIFY2(safe.match(QString::fromStdString(password)).hasMatch(), password.c_str());
      seen.insert(password);
    }
    // 50 draws must all differ; any repeat shrinks the set below 50.
    QCOMPARE(seen.size(), 50u);
  }

  void usersMatchExactlyAndSaveReplaces() {
    QVERIFY(!saveUser(*database_, makeUser("bob", kRoleUser)));
    // Lookups are exact: a different case or an extra space on either side finds no user.
    QVERIFY(!findUser(*database_, "Bob").has_value());
    QVERIFY(!findUser(*database_, " bob").has_value());
    QVERIFY(!findUser(*database_, "bob ").has_value());

    User replacement{"bob", "Βασίλης", "Παππάς", "Αγρίνιο", kRoleAdmin, hashPassword("second")};
    // Saving an existing username returns true and overwrites every field, hash included.
    QVERIFY(saveUser(*database_, replacement));
    const auto stored = findUser(*database_, "bob");
    QVERIFY(stored.has_value());
    QCOMPARE(stored->name, "Βασίλης");
    QCOMPARE(stored->surname, "Παππάς");
    QCOMPARE(stored->office, "Αγρίνιο");
    QCOMPARE(stored->role, "admin");
    QVERIFY(verifyPassword(stored->passwordHash, "second"));
    QVERIFY(!verifyPassword(stored->passwordHash, "pw"));
    // The replacement changed the existing row; it did not add a second one.
    QCOMPARE(countRows(*database_, "users"), 1);
  }

  void sqlLookingUsernamesArePlainText_data() {
    QTest::addColumn<QString>("username");
    // Each row is a username made of SQL syntax; it must be stored and matched as ordinary text.
    QTest::newRow("quote or") << QStringLiteral("' OR '1'='1");
    QTest::newRow("drop table") << QStringLiteral("x'; DROP TABLE users; --");
    QTest::newRow("comment") << QStringLiteral("bob'--");
    QTest::newRow("double quote") << QStringLiteral("\"); DELETE FROM tokens; --");
    // A lone % must not match "bob", as a LIKE pattern would.
    QTest::newRow("wildcard") << QStringLiteral("%");
  }
  void sqlLookingUsernamesArePlainText() {
    QFETCH(QString, username);
    saveUser(*database_, makeUser("bob", kRoleUser));
    // Before the odd name is saved it must find nothing, and in particular not bob's row.
    QVERIFY(!findUser(*database_, username.toStdString()).has_value());
    saveUser(*database_, makeUser(username.toStdString(), kRoleUser));
    const auto stored = findUser(*database_, username.toStdString());
    QVERIFY(stored.has_value());
    QCOMPARE(QString::fromStdString(stored->username), username);
    // Two rows, bob and the odd name: nothing was deleted or dropped by the stored text.
    QCOMPARE(countRows(*database_, "users"), 2);
  }

  void tokensAreRandomBase64UrlAndStoredHashed() {
    saveUser(*database_, makeUser("bob", kRoleUser));
    TokenStore tokens = makeTokens(720min);
    // 43 characters from the base64url alphabet, which is the length of 32 bytes encoded without
    // padding.
    const QRegularExpression format(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
      const std::string token = tokens.issue("bob");
      QVERIFY2(format.match(QString::fromStdString(token)).hasMatch(), token.c_str());
      seen.insert(token);
      const auto stored =
          database_->query("SELECT username FROM tokens WHERE token_hash = ?", {tokenHash(token)});
      QCOMPARE(stored.size(), 1u);
      QCOMPARE(textAt(stored.front(), 0), "bob");
      QVERIFY(database_->query("SELECT 1 FROM tokens WHERE token_hash = ?", {token}).empty());
      QCOMPARE(tokens.ownerOf(token), std::optional<std::string>("bob"));
    }
    QCOMPARE(seen.size(), 20u);
    // The hash has a fixed length of 64 characters even for a three-character input, and differs
    // when one character changes.
    QCOMPARE(tokenHash("abc").size(), 64u);
    QVERIFY(tokenHash("abc") != tokenHash("abd"));
  }

  void tokenExpiresAfterLifetime() {
    saveUser(*database_, makeUser("bob", kRoleUser));
    TokenStore tokens = makeTokens(30min);
    const std::string token = tokens.issue("bob");
    // One second short of the 30-minute lifetime the token is still valid; one second later it is
    // not, so a token expires at exactly issue time plus lifetime.
    now_ += 30min - 1s;
    QCOMPARE(tokens.ownerOf(token), std::optional<std::string>("bob"));
    now_ += 1s;
    QCOMPARE(tokens.ownerOf(token), std::nullopt);
    // Unknown text and the empty string give no owner rather than an error.
    QCOMPARE(tokens.ownerOf("not a token"), std::nullopt);
    QCOMPARE(tokens.ownerOf(""), std::nullopt);

    // Issuing forgets the expired token for good.
    QCOMPARE(countRows(*database_, "tokens"), 1);
    tokens.issue("bob");
    // The expired row is still stored before the new issue; afterwards the count is still 1, so
    // issuing removed the expired row and added the new one.
    QCOMPARE(countRows(*database_, "tokens"), 1);
  }

  void savingUserEndsItsSessions() {
    saveUser(*database_, makeUser("bob", kRoleUser));
    saveUser(*database_, makeUser("alice", kRoleUser));
    TokenStore tokens = makeTokens(720min);
    const std::string bobToken = tokens.issue("bob");
    const std::string aliceToken = tokens.issue("alice");
    // Saving bob again, even with the same fields, ends bob's token but leaves alice's.
    saveUser(*database_, makeUser("bob", kRoleUser));
    QCOMPARE(tokens.ownerOf(bobToken), std::nullopt);
    QCOMPARE(tokens.ownerOf(aliceToken), std::optional<std::string>("alice"));
  }

  void bearerTokenParsing_data() {
    QTest::addColumn<QString>("header");
    // A null QString in this column means no token is expected; an empty but non-null string would
    // mean something different.
    QTest::addColumn<QString>("token");  // null: no token
    QTest::newRow("plain") << QStringLiteral("Bearer abc") << QStringLiteral("abc");
    QTest::newRow("lower-case scheme") << QStringLiteral("bearer abc") << QStringLiteral("abc");
    // The scheme is case-insensitive, blanks around and between the parts are skipped, and exactly
    // one token must follow the scheme.
    QTest::newRow("extra blanks") << QStringLiteral("  Bearer   abc  ") << QStringLiteral("abc");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("scheme only") << QStringLiteral("Bearer") << QString();
    QTest::newRow("scheme and blank") << QStringLiteral("Bearer ") << QString();
    QTest::newRow("other scheme") << QStringLiteral("Basic abc") << QString();
    QTest::newRow("no blank") << QStringLiteral("Bearerabc") << QString();
    QTest::newRow("two tokens") << QStringLiteral("Bearer abc def") << QString();
    QTest::newRow("token alone") << QStringLiteral("abc") << QString();
  }
  void bearerTokenParsing() {
    QFETCH(QString, header);
    QFETCH(QString, token);
    const auto parsed = bearerToken(header.toStdString());
    // Compares presence first, so an unexpected nullopt or an unexpected token fails here before
    // the text is compared.
    QCOMPARE(parsed.has_value(), !token.isNull());
    if (parsed) QCOMPARE(QString::fromStdString(*parsed), token);
  }

  void requireUserAndAdmin() {
    saveUser(*database_, makeUser("root", kRoleAdmin));
    saveUser(*database_, makeUser("bob", kRoleUser));
    saveUser(*database_, makeUser("gone", kRoleUser));
    TokenStore tokens = makeTokens(60min);
    // The context holds the database and token store the checks use, both of which are locals of
    // this test.
    ServerContext context{*database_, tokens};
    const auto requestWith = [](const std::string &authorization) {
      httplib::Request request;
      // An empty argument sends no Authorization header at all, rather than an empty one.
      if (!authorization.empty()) request.set_header("Authorization", authorization);
      return request;
    };
    // Runs a check and returns its HttpError as a status and message pair, or 200 with an empty
    // message when the check passes.
    const auto refusal = [&](auto check, const httplib::Request &request) {
      try {
        check(request, context);
      } catch (const HttpError &error) {
        return std::pair{error.status(), std::string(error.what())};
      }
      return std::pair{200, std::string()};
    };

    const std::string rootToken = tokens.issue("root");
    const std::string bobToken = tokens.issue("bob");
    const std::string goneToken = tokens.issue("gone");
    // The token was issued while gone was still a user; marking the role as deleted afterwards
    // must still refuse that token with 401.
    database_->execute("UPDATE users SET role = 'deleted' WHERE username = 'gone'");

    QCOMPARE(requireUser(requestWith("Bearer " + bobToken), context).username, "bob");
    QCOMPARE(requireAdmin(requestWith("Bearer " + rootToken), context).username, "root");
    QCOMPARE(refusal(requireUser, requestWith("")).first, 401);
    // Changing one character of a valid token is enough to refuse it.
    QCOMPARE(refusal(requireUser, requestWith("Bearer " + bobToken + "x")).first, 401);
    QCOMPARE(refusal(requireUser, requestWith("Bearer " + goneToken)).first, 401);
    QCOMPARE(refusal(requireAdmin, requestWith("")).first, 401);
    // A valid non-admin token gets 403 with this exact message, whereas a missing or bad token
    // gets 401.
    QCOMPARE(refusal(requireAdmin, requestWith("Bearer " + bobToken)),
             std::pair(403, std::string("action allowed only for admin")));

    // The role is read at every check, not remembered with the token.
    database_->execute("UPDATE users SET role = 'user' WHERE username = 'root'");
    QCOMPARE(refusal(requireAdmin, requestWith("Bearer " + rootToken)).first, 403);

    // Exactly the 60-minute lifetime has passed, so bob's token has expired and the check gives
    // 401.
    now_ += 60min;
    QCOMPARE(refusal(requireUser, requestWith("Bearer " + bobToken)).first, 401);
  }

  void commandLineAccepted_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    // The command is carried as an int because the enum is not registered as a QTest column type.
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("lifetime");
    const auto serve = static_cast<int>(ServerCommand::Serve);
    QTest::newRow("defaults") << std::vector<std::string>{"--database", "d.sqlite"} << serve
                              << QStringLiteral("127.0.0.1") << 5000 << 720;
    QTest::newRow("all serving options") << std::vector<std::string>{"--port",
                                                                     "0",
                                                                     "--database",
                                                                     "d.sqlite",
                                                                     "--host",
                                                                     "0.0.0.0",
                                                                     "--token-lifetime-minutes",
                                                                     "5"}
                                         << serve << QStringLiteral("0.0.0.0") << 0 << 5;
    // The --name=value form is accepted as well as a separate value.
    QTest::newRow("equals form") << std::vector<std::string>{"--database=d.sqlite", "--port=8080"}
                                 << serve << QStringLiteral("127.0.0.1") << 8080 << 720;
    // --help is honoured even though an unknown option comes before it, and no other defaults
    // change.
    QTest::newRow("help wins") << std::vector<std::string>{"--bogus", "--help"}
                               << static_cast<int>(ServerCommand::Help)
                               << QStringLiteral("127.0.0.1") << 5000 << 720;
  }
  void commandLineAccepted() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(int, command);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, lifetime);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    // The parse error is printed as the failure message, so a refused row shows why.
    QVERIFY2(parsed.error.empty(), parsed.error.c_str());
    QCOMPARE(static_cast<int>(parsed.options.command), command);
    QCOMPARE(QString::fromStdString(parsed.options.host), host);
    QCOMPARE(parsed.options.port, port);
    QCOMPARE(parsed.options.tokenLifetime.count(), lifetime);
  }

  void behindProxyOption_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("behindProxy");
    QTest::newRow("absent") << std::vector<std::string>{"--database", "d"} << true << false;
    QTest::newRow("given") << std::vector<std::string>{"--behind-proxy", "--database", "d"}
                           << true << true;
    // The flag may appear only once and takes no value.
    QTest::newRow("twice") << std::vector<std::string>{"--database", "d", "--behind-proxy",
                                                       "--behind-proxy"}
                           << false << false;
    QTest::newRow("with a value")
        << std::vector<std::string>{"--database", "d", "--behind-proxy=yes"} << false << false;
    // The flag is for serving and is refused together with the add-user command.
    QTest::newRow("with add-user")
        << std::vector<std::string>{"--database", "d", "--behind-proxy", "add-user", "m",
                                    "--name", "n", "--surname", "s", "--office", "o", "--role",
                                    "user"}
        << false << false;
  }
  void behindProxyOption() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(bool, accepted);
    QFETCH(bool, behindProxy);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.error.empty(), accepted);
    if (accepted) QCOMPARE(parsed.options.behindProxy, behindProxy);
  }

  void commandLineAddUser() {
    const ParsedCommandLine parsed =
        parseCommandLine({"--database", "d.sqlite", "add-user", " maria ", "--name", "Μαρία",
                          "--surname", "Νίκα", "--office", "Αγρίνιο", "--role", "user"});
    QVERIFY2(parsed.error.empty(), parsed.error.c_str());
    QCOMPARE(parsed.options.command, ServerCommand::AddUser);
    QCOMPARE(parsed.options.database, std::filesystem::path("d.sqlite"));
    // The username is kept exactly as given, spaces included, consistent with the exact matching
    // that findUser uses.
    QCOMPARE(parsed.options.newUser.username, " maria ");
    QCOMPARE(parsed.options.newUser.name, "Μαρία");
    QCOMPARE(parsed.options.newUser.surname, "Νίκα");
    QCOMPARE(parsed.options.newUser.office, "Αγρίνιο");
    QCOMPARE(parsed.options.newUser.role, "user");
  }

  void commandLineRefused_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    const std::vector<std::string> addUser = {"--database", "d", "add-user", "bob", "--name", "N",
                                              "--surname",  "S", "--office", "O"};
    // Appends extra arguments to a copy of the base add-user list, so each row varies only in its
    // tail.
    const auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
      base.insert(base.end(), more.begin(), more.end());
      return base;
    };
    QTest::newRow("nothing") << std::vector<std::string>{};
    QTest::newRow("no database") << std::vector<std::string>{"--port", "0"};
    QTest::newRow("unknown option") << std::vector<std::string>{"--database", "d", "--bogus", "1"};
    // The only command word tested as accepted is add-user; serving needs no command word, and
    // "serve" is refused.
    QTest::newRow("unknown command") << std::vector<std::string>{"--database", "d", "serve"};
    QTest::newRow("missing value") << std::vector<std::string>{"--database", "d", "--port"};
    // A value that starts with -- is taken as an option, so --database is left without a value.
    QTest::newRow("option as value") << std::vector<std::string>{"--database", "--port", "0"};
    QTest::newRow("twice") << std::vector<std::string>{"--database", "d",      "--port",
                                                       "1",          "--port", "2"};
    QTest::newRow("port too big") << std::vector<std::string>{"--database", "d", "--port", "65536"};
    QTest::newRow("port negative") << std::vector<std::string>{"--database", "d", "--port", "-1"};
    QTest::newRow("port text") << std::vector<std::string>{"--database", "d", "--port", "80x"};
    // Port must be a whole number from 0 to 65535 with nothing after it, and the token lifetime
    // must be above zero.
    QTest::newRow("lifetime zero")
        << std::vector<std::string>{"--database", "d", "--token-lifetime-minutes", "0"};
    QTest::newRow("user option when serving")
        << std::vector<std::string>{"--database", "d", "--role", "admin"};
    // add-user needs a role, and only the exact lower-case names user and admin are accepted.
    QTest::newRow("add-user without role") << addUser;
    QTest::newRow("add-user deleted role") << with(addUser, {"--role", "deleted"});
    QTest::newRow("add-user Admin role") << with(addUser, {"--role", "Admin"});
    QTest::newRow("add-user with port") << with(addUser, {"--role", "user", "--port", "1"});
    // Serving options and extra positional words are refused with add-user.
    QTest::newRow("add-user two names") << with(addUser, {"--role", "user", "extra"});
    QTest::newRow("add-user no name")
        << std::vector<std::string>{"--database", "d", "add-user", "--name", "N"};
    QTest::newRow("add-user empty name")
        << std::vector<std::string>{"--database", "d", "add-user", "",  "--name", "N",
                                    "--surname",  "S", "--office", "O", "--role", "user"};
  }
  void commandLineRefused() {
    QFETCH(std::vector<std::string>, arguments);
    // Only checks that an error text is present, not its wording.
    QVERIFY(!parseCommandLine(arguments).error.empty());
  }
};

QTEST_GUILESS_MAIN(TestServerLibrary)
#include "test_server_library.moc"

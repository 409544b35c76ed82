// The report-tracking endpoints in-process: what they store, list and refuse.
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>

#include "database.h"
#include "http_server.h"
#include "json_http.h"
#include "password_hash.h"
#include "report_tracking_store.h"
#include "token_store.h"
#include "user_store.h"

using namespace corvane::server;
using namespace corvane::server::testing;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Lets QtTest carry nlohmann JSON values and std::string in its data tables, since the _data
// functions below add columns of both types.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::string)

namespace {

// Office names in Greek letters, so every reply compared against them also checks that UTF-8 text
// goes through the server and back unchanged.
const std::string kChalandri = "Χαλάνδρι";
const std::string kAgrinio = "Αγρίνιο";

// Paths of the single-row daily send, the bulk daily send and the bulk box send, shared by several
// tests and data rows.
constexpr const char *kDaily = "/api/corvane/send/daily_tracking";
constexpr const char *kDailyMany = "/api/corvane/send/daily_tracking_many";
constexpr const char *kBoxMany = "/api/corvane/send/box_tracking_many";

// Builds a daily row with exactly the five keys the daily sends read; the lists and histories
// return rows of the same shape, so a reply can be compared with dailyRow(...) directly. Notes
// default to an empty text, which still counts as present.
Json dailyRow(const std::string &number, const std::string &username, const std::string &office,
              const std::string &date, const std::string &notes = "") {
  return {{"protocol_number", number},
          {"username", username},
          {"office", office},
          {"date", date},
          {"notes", notes}};
}

// Builds a box row; to and date are JSON so a test can pass null for a box with no destination or
// not yet sent. The username is always "whoever", because the server records the caller instead,
// as boxUpsertAndHistory checks.
Json boxRow(const std::string &number, const std::string &from, const Json &to, const Json &date,
            const std::string &notes = "") {
  return {{"protocol_number", number}, {"username", "whoever"}, {"delivery_from", from},
          {"delivery_to", to},         {"date", date},          {"notes", notes}};
}

// The protocol numbers of a reply's "data", in order.
std::vector<std::string> numbers(const JsonReply &reply) {
  std::vector<std::string> result;
  // Each protocol_number converts to std::string through nlohmann's implicit conversion; a reply
  // without "data" makes at() throw, which fails the calling test.
  for (const Json &row : reply.json.at("data")) result.push_back(row.at("protocol_number"));
  return result;
}

// Status and raw body together, as the message QVERIFY2 prints when a status check fails.
std::string show(const JsonReply &reply) {
  return std::to_string(reply.status) + " " + reply.body;
}

}  // namespace

// Runs the whole server in-process on a loopback port, over a temporary SQLite file with four
// users; each test talks to it over HTTP as one of them and reads the tracking tables directly to
// check what was stored.
class TestServerReportTracking : public QObject {
  Q_OBJECT

 private:
  // Holds the database file; as the first member it is destroyed last, after everything that uses
  // the file.
  QTemporaryDir dir_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<TokenStore> tokens_;
  // Built from references to the database and token store, so it is declared after them and
  // destroyed before them.
  std::unique_ptr<ServerContext> context_;
  httplib::Server server_;
  // Runs server_.listen_after_bind(); a std::thread still joinable when destroyed ends the
  // program, so cleanupTestCase must join it.
  std::thread serverThread_;
  std::unique_ptr<httplib::Client> client_;
  // maria and kostas work in Χαλάνδρι, eleni in Αγρίνιο; root administers from Αγρίνιο.
  std::map<std::string, std::string> tokens;

  JsonReply get(const std::string &user, const std::string &path) {
    // Sends with the named user's bearer token; tokens.at throws for a name initTestCase did not
    // issue a token to.
    return send(*client_, "GET", path, {}, bearer(tokens.at(user)));
  }
  JsonReply post(const std::string &user, const std::string &path, const Json &body) {
    return postJson(*client_, path, body, bearer(tokens.at(user)));
  }
  JsonReply postRows(const std::string &user, const std::string &path, const Json &rows) {
    // Wraps rows in the {"rows": [...]} object the bulk endpoints read.
    return post(user, path, {{"rows", rows}});
  }

  // Every stored row of the three tables, to tell that a refusal stored nothing.
  std::vector<std::vector<SqlRow>> stored() {
    // ORDER BY id gives each table's rows in a fixed order, so two results compare equal only when
    // no row was added, removed or changed.
    std::vector<std::vector<SqlRow>> tables;
    for (const char *table : {"daily_tracking", "box_tracking", "box_tracking_history"}) {
      tables.push_back(database_->query(std::string("SELECT * FROM ") + table + " ORDER BY id"));
    }
    return tables;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    database_ = std::make_unique<Database>(
        dir_.filePath(QStringLiteral("tracking.sqlite")).toStdString());
    // One hash shared by every user: no test here signs in with a password, so it is computed
    // once.
    const std::string hash = hashPassword("unused");
    for (const auto &[username, office, role] :
         {std::tuple{"maria", kChalandri, kRoleUser}, std::tuple{"kostas", kChalandri, kRoleUser},
          std::tuple{"eleni", kAgrinio, kRoleUser}, std::tuple{"root", kAgrinio, kRoleAdmin}}) {
      saveUser(*database_, {username, "Όνομα", "Επώνυμο", office, role, hash});
    }
    // Tokens are issued by the store directly, without the login endpoint, and stay valid for ten
    // minutes from issue.
    tokens_ = std::make_unique<TokenStore>(*database_, 10min);
    for (const char *user : {"maria", "kostas", "eleni", "root"}) tokens[user] = tokens_->issue(user);
    context_ = std::make_unique<ServerContext>(ServerContext{*database_, *tokens_});
    configureHttpServer(server_);
    addAllRoutes(server_, *context_);
    // The operating system picks a free port; a value of zero or less means binding failed.
    const int port = server_.bind_to_any_port("127.0.0.1");
    QVERIFY(port > 0);
    // The server listens on its own thread so this thread can act as the client; the port is
    // already bound, so the client below knows where to connect.
    serverThread_ = std::thread([this] { server_.listen_after_bind(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    // Gives each reply up to 60 seconds before the client gives up.
    client_->set_read_timeout(60, 0);
  }

  // Runs before each test function and each data row, emptying the three tracking tables so every
  // case starts with no rows; users and tokens stay in place.
  void init() {
    for (const char *table : {"daily_tracking", "box_tracking", "box_tracking_history"}) {
      database_->execute(std::string("DELETE FROM ") + table);
    }
  }

  // Waits for the listening loop to be running before stop(), since a stop() that came first would
  // find nothing to stop and leave join() waiting for a loop that never ends.
  void cleanupTestCase() {
    while (serverThread_.joinable() && !server_.is_running()) std::this_thread::yield();
    server_.stop();
    if (serverThread_.joinable()) serverThread_.join();
  }

  // One row per number and day: added, the same again, changed notes, another day.
  void dailyRowPerNumberAndDay() {
    // Every step is sent as maria; only the take-over below is sent by kostas.
    const auto submit = [&](const Json &row) { return post("maria", kDaily, row); };
    const std::string n = "12345678901234567";
    struct Step {
      Json row;
      const char *description;
    };
    const std::vector<Step> steps{
        {dailyRow(n, "maria", kChalandri, "14/12/2026", "α"), "row added"},
        {dailyRow(n, "maria", kChalandri, "14/12/2026", "α"), "nothing changed"},
        {dailyRow(n, "maria", kChalandri, "14/12/2026", "β"), "row updated"},
        {dailyRow(n, "maria", kChalandri, "14/12/2026", "β"), "nothing changed"},
        {dailyRow(n, "maria", kChalandri, "15/12/2026", "β"), "row added"},
        // A colleague of the same office may take the row over.
        {dailyRow(n, "kostas", kChalandri, "15/12/2026", "β"), "row added"},
    };
    // Stops before the last step, which kostas sends himself; each earlier reply must be 200 with
    // code "success" and the step's description. Trace: step 1 adds the 14/12 row, step 2 finds it
    // identical, step 3 changes notes α to β, step 5 adds a second row for 15/12.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
      const JsonReply reply = submit(steps[i].row);
      QVERIFY2(reply.status == 200, show(reply).c_str());
      QCOMPARE(reply.json.value("code", ""), std::string("success"));
      QCOMPARE(reply.description(), std::string(steps[i].description));
    }
    // Same number, office and day as maria's 15/12 row, so the server updates that row instead of
    // adding one, and the row now carries his name.
    const JsonReply takeOver = post("kostas", kDaily, steps.back().row);
    QCOMPARE(takeOver.description(), std::string("row updated"));

    // Asked by eleni of another office and still answered: one row per day, oldest day first, each
    // as last written, the 14/12 row with notes β and the 15/12 row under kostas.
    const JsonReply history =
        post("eleni", "/api/corvane/send/daily_tracking_history", {{"protocol_number", n}});
    QVERIFY2(history.status == 200, show(history).c_str());
    const Json expected = Json::array({dailyRow(n, "maria", kChalandri, "14/12/2026", "β"),
                                       dailyRow(n, "kostas", kChalandri, "15/12/2026", "β")});
    QCOMPARE(history.json.at("data"), expected);
  }

  // Each user sees their office's rows, the administrator every office's;
  // newest day first, and the latest registered first within a day.
  void dailyListByOfficeNewestFirst() {
    // Dates are compared as days, not text: 1000005 (01/02/2026) comes before 1000002
    // (31/12/2025), though "31" sorts after "01" as text. 1000001 and 1000004 share 02/01/2026,
    // and 1000004, registered later, comes first.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> rows{
        {"maria", kChalandri, "1000001", "02/01/2026"},
        {"eleni", kAgrinio, "1000002", "31/12/2025"},
        {"kostas", kChalandri, "1000003", "10/01/2026"},
        {"maria", kChalandri, "1000004", "02/01/2026"},
        {"eleni", kAgrinio, "1000005", "01/02/2026"},
    };
    for (const auto &[user, office, number, date] : rows) {
      const JsonReply reply = post(user, kDaily, dailyRow(number, user, office, date));
      QVERIFY2(reply.status == 200, show(reply).c_str());
    }
    using Numbers = std::vector<std::string>;
    // maria sees every Χαλάνδρι row, kostas's included, and none of eleni's.
    QCOMPARE(numbers(get("maria", "/api/corvane/get/daily_tracking")),
             (Numbers{"1000003", "1000004", "1000001"}));
    QCOMPARE(numbers(get("eleni", "/api/corvane/get/daily_tracking")),
             (Numbers{"1000005", "1000002"}));
    // The administrator gets both offices merged into one list under the same ordering.
    QCOMPARE(numbers(get("root", "/api/corvane/get/daily_tracking")),
             (Numbers{"1000005", "1000003", "1000004", "1000001", "1000002"}));
    const JsonReply full = get("maria", "/api/corvane/get/daily_tracking");
    QCOMPARE(full.json.value("code", ""), std::string("success"));
    // The third row comes back with the five keys of dailyRow, notes as an empty text.
    QCOMPARE(full.json.at("data").at(2), dailyRow("1000001", "maria", kChalandri, "02/01/2026"));
  }

  // Each data row names the caller, the body, and the exact status and description expected;
  // dailyRefusals sends it and checks nothing was stored.
  void dailyRefusals_data() {
    QTest::addColumn<std::string>("user");
    QTest::addColumn<Json>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("description");

    // A row maria may send; with and without change one key of a copy, so each case differs from
    // an accepted row in one way only.
    const Json good = dailyRow("7654321", "maria", kChalandri, "15/12/2026", "σημ");
    const auto with = [&](const char *key, const Json &value) {
      Json row = good;
      row[key] = value;
      return row;
    };
    const auto without = [&](const char *key) {
      Json row = good;
      row.erase(key);
      return row;
    };
    // For each of the five keys, a removed key gives 400 "is missing" and a number in place of
    // text gives 400 "must be text".
    for (const char *key : {"protocol_number", "username", "office", "date", "notes"}) {
      QTest::addRow("%s missing", key) << std::string("maria") << without(key) << 400
                                       << "row: field \"" + std::string(key) + "\" is missing.";
      QTest::addRow("%s a number", key) << std::string("maria") << with(key, 5) << 400
                                        << "row: field \"" + std::string(key) + "\" must be text.";
    }
    // An array holding a good row is refused as a whole, before any row check.
    QTest::newRow("not an object") << std::string("maria") << Json::array({good}) << 400
                                   << std::string("request body must be a JSON object.");
    // Each fails the dd/MM/yyyy day rule: 31/02 and 29/02/2025 are no real days, day 00 and month
    // 13 are out of range, 1/1/2026 lacks two-digit fields, 15/12/26 lacks a four-digit year, two
    // use another order or separator, and the empty text holds no day.
    for (const char *date : {"31/02/2026", "2026-12-15", "1/1/2026", "15-12-2026", "15/12/26",
                             "00/12/2026", "15/13/2026", "29/02/2025", ""}) {
      QTest::addRow("date %s", date) << std::string("maria") << with("date", date) << 400
                                     << std::string("row: \"date\" must be a day written dd/MM/yyyy.");
    }
    // A number of blanks only counts as empty.
    QTest::newRow("empty number") << std::string("maria") << with("protocol_number", "  ") << 400
                                  << std::string("row: \"protocol_number\" is empty.");
    // 33 characters, one over the limit of 32.
    QTest::newRow("33 characters")
        << std::string("maria") << with("protocol_number", std::string(33, '7')) << 400
        << std::string("row: \"protocol_number\" is longer than 32 characters.");
    // A line break inside the number is refused as a control character.
    QTest::newRow("line break in number")
        << std::string("maria") << with("protocol_number", "12345\n67") << 400
        << std::string("row: \"protocol_number\" holds a control character.");
    std::string longNotes;
    // 2001 Greek letters, two bytes each in UTF-8: one character over the limit of 2000.
    for (int i = 0; i < 2001; ++i) longNotes += "α";
    QTest::newRow("2001 characters of notes")
        << std::string("maria") << with("notes", longNotes) << 400
        << std::string("row: \"notes\" is longer than 2000 characters.");
    // Sent by root, whom the office rule lets register for any office (dailyRowOfAnotherOffice
    // shows it), so the refusal can only come from the length check.
    QTest::newRow("office of 101 characters")
        << std::string("root") << dailyRow("7654321", "root", std::string(101, 'x'), "15/12/2026")
        << 400 << std::string("row: \"office\" is longer than 100 characters.");
    // kostas sends maria's row: same office, another user's name, so 403.
    QTest::newRow("in another user's name")
        << std::string("kostas") << good << 403
        << std::string("row: rows can be registered only under your own user name.");
    // maria's own name with Αγρίνιο as office, so 403.
    QTest::newRow("for another office")
        << std::string("maria") << with("office", kAgrinio) << 403
        << std::string("row: rows can be registered only for your own office.");
  }
  void dailyRefusals() {
    QFETCH(std::string, user);
    QFETCH(Json, body);
    QFETCH(int, status);
    QFETCH(std::string, description);
    // Snapshot of the three tables before the send, which must be equal afterwards, so a refusal
    // that wrote anything at all still fails.
    const auto before = stored();
    const JsonReply reply = post(user, kDaily, body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.description(), description);
    QVERIFY(stored() == before);
  }

  // Another office's registration of the same number on the same day stays.
  void dailyRowOfAnotherOffice() {
    const Json elenis = dailyRow("7654321", "eleni", kAgrinio, "15/12/2026", "πρώτη");
    QCOMPARE(post("eleni", kDaily, elenis).status, 200);
    // Same number and day as eleni's row, from another office: refused with 409 instead of
    // overwriting it.
    const JsonReply clash =
        post("maria", kDaily, dailyRow("7654321", "maria", kChalandri, "15/12/2026"));
    QCOMPARE(clash.status, 409);
    QCOMPARE(clash.description(),
             std::string("row: this protocol number is already registered on that day by another "
                         "office."));
    // Another day is another registration; the administrator may correct either.
    QCOMPARE(post("maria", kDaily, dailyRow("7654321", "maria", kChalandri, "16/12/2026")).status,
             200);
    // Same number and day as eleni's row, so the administrator's send updates that row (office,
    // name and notes) instead of clashing; the history below therefore shows it as root's Χαλάνδρι
    // row and no Αγρίνιο row remains.
    const JsonReply corrected =
        post("root", kDaily, dailyRow("7654321", "root", kChalandri, "15/12/2026", "διόρθωση"));
    QCOMPARE(corrected.description(), std::string("row updated"));
    const JsonReply history = post("maria", "/api/corvane/send/daily_tracking_history",
                                   {{"protocol_number", "7654321"}});
    QCOMPARE(history.json.at("data"),
             Json::array({dailyRow("7654321", "root", kChalandri, "15/12/2026", "διόρθωση"),
                          dailyRow("7654321", "maria", kChalandri, "16/12/2026")}));
  }

  // Administrators only; the numbers whose box has not been sent.
  void dailyTrackingAll() {
    // Four daily rows, all on 15/12/2026 in Χαλάνδρι.
    for (const char *number : {"1000001", "1000002", "1000003", "1000004"}) {
      QCOMPARE(post("maria", kDaily, dailyRow(number, "maria", kChalandri, "15/12/2026")).status,
               200);
    }
    // 1 sent, 2 boxed but not sent, 3 sent with a destination, 4 no box.
    const JsonReply boxes = postRows(
        "maria", kBoxMany,
        Json::array({boxRow("1000001", kChalandri, nullptr, "14-12-2026"),
                     boxRow("1000002", kChalandri, "Αθήνα", nullptr),
                     boxRow("1000003", kChalandri, "Αθήνα", "15-12-2026")}));
    // Box dates are written dd-MM-yyyy or null; a box counts as sent once it has a date, so
    // 1000001 is sent without a destination and 1000002 is not, though it has one.
    QVERIFY2(boxes.status == 200, show(boxes).c_str());

    // Both plain users get 403, eleni even though she has no rows of her own.
    for (const char *user : {"maria", "eleni"}) {
      const JsonReply refused = get(user, "/api/corvane/get/daily_tracking_all");
      QCOMPARE(refused.status, 403);
      QCOMPARE(refused.description(), std::string("action allowed only for admin"));
    }
    const JsonReply all = get("root", "/api/corvane/get/daily_tracking_all");
    QVERIFY2(all.status == 200, show(all).c_str());
    // Only numbers without a sent box remain: 1000004 has no box at all, 1000002 a box without a
    // date.
    QCOMPARE(numbers(all), (std::vector<std::string>{"1000004", "1000002"}));
  }

  // One box per number, upserted; every change kept in its history.
  void boxUpsertAndHistory() {
    const std::string n = "RQ00000000000001";
    struct Step {
      const char *user;
      Json row;
      std::size_t added, updated, unchanged;
    };
    // Expected counts per send: the first adds, the identical second changes nothing, kostas sets
    // a destination, and maria's last send sets the date and notes.
    const std::vector<Step> steps{
        {"maria", boxRow(n, kChalandri, nullptr, nullptr, "νέο"), 1, 0, 0},
        {"maria", boxRow(n, kChalandri, nullptr, nullptr, "νέο"), 0, 0, 1},
        {"kostas", boxRow(n, kChalandri, "Αθήνα", nullptr, "νέο"), 0, 1, 0},
        {"maria", boxRow(n, kChalandri, "Αθήνα", "15-12-2026", "στάλθηκε"), 0, 1, 0},
    };
    for (const Step &step : steps) {
      const JsonReply reply = postRows(step.user, kBoxMany, Json::array({step.row}));
      QVERIFY2(reply.status == 200, show(reply).c_str());
      QCOMPARE(reply.json.value("code", ""), std::string("success"));
      // A default of 99 makes a missing count fail the comparison instead of passing as zero.
      QCOMPARE(reply.json.value("added", 99u), step.added);
      QCOMPARE(reply.json.value("updated", 99u), step.updated);
      QCOMPARE(reply.json.value("unchanged", 99u), step.unchanged);
      // "nothing changed" only when the single row was unchanged; "rows saved" otherwise, the
      // first add included.
      QCOMPARE(reply.description(),
               std::string(step.unchanged == 1 ? "nothing changed" : "rows saved"));
    }
    // Rows made by boxRow say "whoever"; the stored row carries the name of the user who sent that
    // version.
    const auto expect = [&](const char *user, const Json &to, const Json &date,
                            const char *notes) {
      Json row = boxRow(n, kChalandri, to, date, notes);
      row["username"] = user;  // who sent it, whatever the row said
      return row;
    };
    // One box per number: after four sends maria's list holds a single row, as she last wrote it.
    const JsonReply list = get("maria", "/api/corvane/get/box_tracking");
    QCOMPARE(list.json.at("data"),
             Json::array({expect("maria", "Αθήνα", "15-12-2026", "στάλθηκε")}));
    // Four sends give three history entries, since the unchanged send recorded nothing; oldest
    // first, each under its sender, and readable by eleni of another office.
    const JsonReply history =
        post("eleni", "/api/corvane/send/box_tracking_history", {{"protocol_number", n}});
    QCOMPARE(history.json.at("data"),
             Json::array({expect("maria", nullptr, nullptr, "νέο"),
                          expect("kostas", "Αθήνα", nullptr, "νέο"),
                          expect("maria", "Αθήνα", "15-12-2026", "στάλθηκε")}));
  }

  // Boxes of the caller's office (administrators: all), latest first; the
  // pending list keeps those without a date. Keys a row does not carry count as null.
  void boxListsAndPending() {
    // Lacks username, delivery_to and date; it is stored under maria's name with null destination
    // and date, as the last check shows.
    Json sparse{{"protocol_number", "1000005"}, {"delivery_from", kChalandri}, {"notes", ""}};
    const JsonReply ok = postRows(
        "maria", kBoxMany,
        Json::array({boxRow("1000001", kChalandri, "Αθήνα", "01-12-2026"),
                     boxRow("1000002", kChalandri, "Αθήνα", nullptr), sparse}));
    QVERIFY2(ok.status == 200, show(ok).c_str());
    QCOMPARE(postRows("eleni", kBoxMany,
                      Json::array({boxRow("1000003", kAgrinio, nullptr, nullptr),
                                   boxRow("1000004", kAgrinio, "Σάμος", "02-12-2026")}))
                 .status,
             200);
    using Numbers = std::vector<std::string>;
    // kostas sees maria's boxes because they share the office; the three rows of one request come
    // back last row first.
    QCOMPARE(numbers(get("kostas", "/api/corvane/get/box_tracking")),
             (Numbers{"1000005", "1000002", "1000001"}));
    // Pending keeps boxes without a date, so 1000001, dated 01-12-2026, drops out.
    QCOMPARE(numbers(get("kostas", "/api/corvane/get/box_tracking_pending")),
             (Numbers{"1000005", "1000002"}));
    QCOMPARE(numbers(get("eleni", "/api/corvane/get/box_tracking_pending")), (Numbers{"1000003"}));
    // The administrator sees both offices, eleni's later request first, then maria's in reverse
    // order.
    QCOMPARE(numbers(get("root", "/api/corvane/get/box_tracking")),
             (Numbers{"1000004", "1000003", "1000005", "1000002", "1000001"}));
    QCOMPARE(numbers(get("root", "/api/corvane/get/box_tracking_pending")),
             (Numbers{"1000003", "1000005", "1000002"}));
    // The sparse row, listed first, comes back with every key present and null for the two it did
    // not carry.
    const Json first = get("maria", "/api/corvane/get/box_tracking_pending").json.at("data").at(0);
    QCOMPARE(first, (Json{{"protocol_number", "1000005"}, {"username", "maria"},
                          {"delivery_from", kChalandri}, {"delivery_to", nullptr},
                          {"date", nullptr}, {"notes", ""}}));
  }

  // A bulk send stores every row or none.
  void bulkAllOrNothing_data() {
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("user");
    QTest::addColumn<Json>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("description");

    // d1 and d3 are valid rows; daily() puts a case's bad row between them, so the failure comes
    // on row 2 right after a row that would otherwise be stored.
    const Json d1 = dailyRow("2000001", "maria", kChalandri, "15/12/2026");
    const Json d3 = dailyRow("2000003", "maria", kChalandri, "15/12/2026");
    const auto daily = [&](const Json &middle) {
      return Json{{"rows", Json::array({d1, middle, d3})}};
    };
    // In bulk daily sends notes must be present too.
    Json noNotes = dailyRow("2000002", "maria", kChalandri, "15/12/2026");
    noNotes.erase("notes");
    QTest::newRow("daily, row 2 lacks notes")
        << std::string(kDailyMany) << std::string("maria") << daily(noNotes) << 400
        << std::string("row 2: field \"notes\" is missing.");
    // A plain text in place of a row object.
    QTest::newRow("daily, row 2 not an object")
        << std::string(kDailyMany) << std::string("maria") << daily("2000002") << 400
        << std::string("row 2: must be a JSON object.");
    QTest::newRow("daily, row 2 bad date")
        << std::string(kDailyMany) << std::string("maria")
        << daily(dailyRow("2000002", "maria", kChalandri, "32/12/2026")) << 400
        << std::string("row 2: \"date\" must be a day written dd/MM/yyyy.");
    QTest::newRow("daily, row 2 another office")
        << std::string(kDailyMany) << std::string("maria")
        << daily(dailyRow("2000002", "maria", kAgrinio, "15/12/2026")) << 403
        << std::string("row 2: rows can be registered only for your own office.");
    // 3000001 is registered by eleni on 15/12/2026 in bulkAllOrNothing's set-up; as third row it
    // clashes after two good rows.
    QTest::newRow("daily, row 3 clashes with eleni's")
        << std::string(kDailyMany) << std::string("maria")
        << Json{{"rows", Json::array({d1, d3, dailyRow("3000001", "maria", kChalandri,
                                                       "15/12/2026")})}}
        << 409
        << std::string(
               "row 3: this protocol number is already registered on that day by another office.");

    // b1 would change maria's earlier 2000001 box (destination Σάμος to null) and b3 adds a new
    // sent box.
    const Json b1 = boxRow("2000001", kChalandri, nullptr, nullptr);
    const Json b3 = boxRow("2000003", kChalandri, "Αθήνα", "15-12-2026");
    const auto box = [&](const Json &middle) {
      return Json{{"rows", Json::array({b1, middle, b3})}};
    };
    // A box date in the slash form of daily rows is refused; boxes take dashes.
    QTest::newRow("box, row 2 date in the daily form")
        << std::string(kBoxMany) << std::string("maria")
        << box(boxRow("2000002", kChalandri, nullptr, "15/12/2026")) << 400
        << std::string("row 2: \"date\" must be null or a day written dd-MM-yyyy.");
    QTest::newRow("box, row 2 destination a number")
        << std::string(kBoxMany) << std::string("maria")
        << box(boxRow("2000002", kChalandri, 3, nullptr)) << 400
        << std::string("row 2: field \"delivery_to\" must be text or null.");
    QTest::newRow("box, row 2 from another office")
        << std::string(kBoxMany) << std::string("maria")
        << box(boxRow("2000002", kAgrinio, nullptr, nullptr)) << 403
        << std::string("row 2: boxes can be sent only from your own office.");
    // 3000001 is eleni's Αγρίνιο box from the set-up; maria's row for that number, though from her
    // own office, is refused with 403.
    QTest::newRow("box, row 3 is eleni's box")
        << std::string(kBoxMany) << std::string("maria")
        << Json{{"rows", Json::array({b1, b3, boxRow("3000001", kChalandri, nullptr, nullptr)})}}
        << 403 << std::string("row 3: this box belongs to another office.");

    // Request-level cases on both bulk paths: a misspelled key, an object in place of the list,
    // and one row over kMaxRowsPerSend. The oversized list holds zeros, none a valid row, so the
    // refusal about the count comes before any row is read.
    for (const char *path : {kDailyMany, kBoxMany}) {
      QTest::addRow("%s without rows", path) << std::string(path) << std::string("maria")
                                             << Json{{"row", Json::array()}} << 400
                                             << std::string("field \"rows\" is missing.");
      QTest::addRow("%s rows an object", path)
          << std::string(path) << std::string("maria") << Json{{"rows", Json{{"0", d1}}}} << 400
          << std::string("field \"rows\" must be a list.");
      QTest::addRow("%s 100001 rows", path)
          << std::string(path) << std::string("maria")
          << Json{{"rows", Json::array_t(kMaxRowsPerSend + 1, Json(0))}} << 400
          << std::string("too many rows in one request (at most 100000).");
    }
  }
  void bulkAllOrNothing() {
    QFETCH(std::string, path);
    QFETCH(std::string, user);
    QFETCH(Json, body);
    QFETCH(int, status);
    QFETCH(std::string, description);

    // Rows of eleni's that the clashing cases meet, and an earlier row of
    // maria's that a failed send must leave as it was.
    QCOMPARE(post("eleni", kDaily, dailyRow("3000001", "eleni", kAgrinio, "15/12/2026")).status,
             200);
    QCOMPARE(postRows("eleni", kBoxMany, Json::array({boxRow("3000001", kAgrinio, nullptr, nullptr)}))
                 .status,
             200);
    QCOMPARE(post("maria", kDaily, dailyRow("2000001", "maria", kChalandri, "15/12/2026", "πριν"))
                 .status,
             200);
    QCOMPARE(postRows("maria", kBoxMany,
                      Json::array({boxRow("2000001", kChalandri, "Σάμος", nullptr, "πριν")}))
                 .status,
             200);
    // Snapshot taken after the set-up, so the check also covers maria's "πριν" rows, which d1 and
    // b1 would change.
    const auto before = stored();
    const JsonReply reply = post(user, path, body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.description(), description);
    QVERIFY(stored() == before);

    // The same rows without the bad one go in whole.
    Json rows = body.value("rows", Json());
    // Only cases with three rows go on; the request-level cases have no such list and end here.
    if (!rows.is_array() || rows.size() != 3) return;
    // Drops the third row when the description starts with "row 3" (rfind at position 0 tests a
    // prefix), otherwise the second; "row 2 lacks notes" leaves d1 and d3.
    rows.erase(rows.begin() + (description.rfind("row 3", 0) == 0 ? 2 : 1));
    const JsonReply good = postRows(user, path, rows);
    QVERIFY2(good.status == 200, show(good).c_str());
    // d1 or b1 updates maria's earlier row (empty notes replace "πριν", and for the box a null
    // destination replaces Σάμος) and d3 or b3 is added, so added plus updated is 2; a missing
    // count defaults to 0 and fails.
    QCOMPARE(good.json.value("added", 0u) + good.json.value("updated", 0u), 2u);
  }

  void emptyAnswers() {
    for (const char *path : {kDailyMany, kBoxMany}) {
      // An empty list is accepted and reports that nothing changed.
      const JsonReply reply = postRows("maria", path, Json::array());
      QVERIFY2(reply.status == 200, show(reply).c_str());
      QCOMPARE(reply.description(), std::string("nothing changed"));
    }
    // init emptied the tables, so even the administrator's lists answer with an empty array.
    for (const char *path :
         {"/api/corvane/get/daily_tracking", "/api/corvane/get/box_tracking",
          "/api/corvane/get/box_tracking_pending", "/api/corvane/get/daily_tracking_all"}) {
      const JsonReply reply = get("root", path);
      QVERIFY2(reply.status == 200, show(reply).c_str());
      QCOMPARE(reply.json.at("data"), Json::array());
    }
    for (const char *path :
         {"/api/corvane/send/daily_tracking_history", "/api/corvane/send/box_tracking_history"}) {
      // An unknown number gives 200 with an empty list; a body without the key gives 400.
      const JsonReply unknown = post("maria", path, {{"protocol_number", "9999999"}});
      QCOMPARE(unknown.status, 200);
      QCOMPARE(unknown.json.at("data"), Json::array());
      const JsonReply missing = post("maria", path, Json::object());
      QCOMPARE(missing.status, 400);
      QCOMPARE(missing.description(), std::string("field \"protocol_number\" is missing."));
    }
  }

  // Texts that look like SQL are stored and found as plain texts.
  void textsStayTexts() {
    const std::string odd = "1' OR '1'='1";
    const std::string notes = "'); DROP TABLE daily_tracking; --";
    // Quotes in a number are allowed by the row rules, so the row is accepted and stored as given.
    QCOMPARE(post("maria", kDaily, dailyRow(odd, "maria", kChalandri, "15/12/2026", notes)).status,
             200);
    const JsonReply history =
        post("maria", "/api/corvane/send/daily_tracking_history", {{"protocol_number", odd}});
    QCOMPARE(history.json.at("data"),
             Json::array({dailyRow(odd, "maria", kChalandri, "15/12/2026", notes)}));
    // Looking up "1" finds nothing: the lookup matches the whole stored number, and the condition
    // written inside it widens nothing.
    const JsonReply other =
        post("maria", "/api/corvane/send/daily_tracking_history", {{"protocol_number", "1"}});
    QCOMPARE(other.json.at("data"), Json::array());
  }
};

QTEST_GUILESS_MAIN(TestServerReportTracking)
#include "test_server_report_tracking.moc"

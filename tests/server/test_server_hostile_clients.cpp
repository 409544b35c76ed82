// The real server executable against clients that break the rules: bodies
// that would bypass the size limit, floods of header lines, trickled and idle
// connections, password guessing; and its first start.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include "database.h"
#include "json_http.h"
#include "raw_client.h"
#include "server_process.h"

using namespace corvane::server;
using namespace corvane::server::testing;

namespace {

const QRegularExpression kDemoLine(QStringLiteral("^demo administrator: admin / (\\S+)$"));

QByteArray loginBody(const QByteArray &username, const QByteArray &password) {
  return R"({"username": ")" + username + R"(", "password": ")" + password + R"("})";
}

QByteArray loginRequest(const QByteArray &body, const QByteArray &extraHeaders = {}) {
  return "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/json; charset=UTF-8\r\n"
         "Content-Length: " +
         QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// Sockets that each send the start of a request and then one more byte of
// it every interval, so that no single read ever times out, until stopped.
class Tricklers {
 public:
  Tricklers(int port, int count, const QByteArray &start, std::chrono::milliseconds interval) {
    for (int i = 0; i < count; ++i) {
      auto client = std::make_unique<RawClient>();
      if (client->connectTo(port) && client->send(start)) clients_.push_back(std::move(client));
    }
    thread_ = std::thread([this, interval] {
      while (!stop_) {
        for (auto &client : clients_) client->send("X");
        std::this_thread::sleep_for(interval);
      }
    });
  }
  ~Tricklers() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int connected() const { return static_cast<int>(clients_.size()); }
  int stillOpen() const {
    int open = 0;
    for (const auto &client : clients_) open += client->isOpen() ? 1 : 0;
    return open;
  }

 private:
  std::vector<std::unique_ptr<RawClient>> clients_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

class TestServerHostileClients : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  ServerProcess server_;
  QByteArray adminPassword_;
  int databases_ = 0;

  QString freshDatabasePath() {
    return dir_.filePath(QStringLiteral("db%1.sqlite").arg(++databases_));
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY2(server_.start(freshDatabasePath()), qPrintable(server_.error()));
    const auto demo = kDemoLine.match(server_.startLines().value(0));
    QVERIFY(demo.hasMatch());
    adminPassword_ = demo.captured(1).toUtf8();
  }

  void refusedBeforeAnyHandler_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("description");

    const QByteArray post = "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QByteArray body = loginBody("admin", "x");
    QTest::newRow("gzip body") << post + "Content-Encoding: gzip\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\n\r\n" + body
                               << 415
                               << QStringLiteral("compressed request bodies are not accepted");
    QTest::newRow("chunked body")
        << post + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16) +
               "\r\n" + body + "\r\n0\r\n\r\n"
        << 411
        << QStringLiteral(
               "chunked or transfer-coded request bodies are not accepted; send the "
               "body with a Content-Length");
    // The client keeps its end open: the answer must not wait for it.
    QTest::newRow("no length") << post + "\r\n" + body << 411
                               << QStringLiteral("a request body needs a Content-Length");
    QTest::newRow("duplicate length")
        << post + "Content-Length: 5\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n\r\n" + body
        << 400 << QStringLiteral("duplicate Content-Length");
    QByteArray flood = post + "Content-Length: 2\r\n";
    for (int i = 0; i < 2000; ++i) flood += "X-Flood-" + QByteArray::number(i) + ": y\r\n";
    QTest::newRow("header line flood")
        << flood + "\r\n{}" << 431 << QStringLiteral("too many request header lines");
    QTest::newRow("one huge header line")
        << post + "X-Huge: " + QByteArray(1024 * 1024, 'h') + "\r\n\r\n"
        << 431 << QStringLiteral("request header fields too large");
    QTest::newRow("folded header line") << post + "X-A: b\r\n c\r\nContent-Length: 2\r\n\r\n{}"
                                        << 400 << QStringLiteral("malformed header line");
  }
  void refusedBeforeAnyHandler() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QString, description);
    RawClient client;
    QVERIFY(client.connectTo(server_.port()));
    // A refusal may come, and the connection close, before all is written.
    client.send(request);
    const RawReply reply = client.readReply();
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Type"), "application/json; charset=UTF-8");
    QCOMPARE(QString::fromStdString(reply.description()), description);
    QVERIFY(client.closedByServer());
  }

  void endlessHeadStoppedEarly() {
    // Header lines sent for as long as the server reads them; it must
    // answer and stop reading long before the 256 MiB this would go on to.
    RawClient client;
    QVERIFY(client.connectTo(server_.port()));
    QVERIFY(client.send("GET /api/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    const QByteArray lines = QByteArray("X-Endless: ") + QByteArray(1000, 'e') + "\r\n";
    qint64 written = 0;
    while (written < 256LL * 1024 * 1024 && client.send(lines)) written += lines.size();
    QVERIFY2(written < 32LL * 1024 * 1024, qPrintable(QString::number(written)));
  }

  void rangeIgnored_data() {
    QTest::addColumn<QByteArray>("range");
    QTest::newRow("first bytes") << QByteArray("bytes=0-3");
    QTest::newRow("several ranges") << QByteArray("bytes=0-1,5-6");
    QTest::newRow("malformed") << QByteArray("bytes=zz");
  }
  void rangeIgnored() {
    QFETCH(QByteArray, range);
    RawClient client;
    QVERIFY(client.connectTo(server_.port()));
    QVERIFY(client.send("GET /api/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + range +
                        "\r\n\r\n"));
    const RawReply reply = client.readReply();
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.json, nlohmann::json({{"description", "not found"}}));
  }

  void pipelinedRequestsAnsweredInOrder() {
    // A GET body that looks like a request must not be run as one.
    const QByteArray smuggled = "GET /api/smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
    RawClient client;
    QVERIFY(client.connectTo(server_.port()));
    QVERIFY(client.send("GET /api/first HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                        QByteArray::number(smuggled.size()) + "\r\n\r\n" + smuggled +
                        loginRequest(loginBody("admin", adminPassword_)) +
                        "GET /api/last HTTP/1.1\r\nHost: x\r\n\r\n"));
    QCOMPARE(client.readReply().status, 404);
    const RawReply login = client.readReply();
    QCOMPARE(login.status, 200);
    QCOMPARE(login.json.value("role", ""), "admin");
    QCOMPARE(client.readReply().status, 404);
    QVERIFY(client.isOpen());
    QVERIFY(!client.closedByServer(200));
  }

  void expectContinueAnswered() {
    RawClient client;
    QVERIFY(client.connectTo(server_.port()));
    const QByteArray body = loginBody("admin", adminPassword_);
    QVERIFY(
        client.send("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                    "Content-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n"));
    QCOMPARE(client.readReply().status, 100);
    QVERIFY(client.send(body));
    QCOMPARE(client.readReply().status, 200);
  }

  void slowClientsDoNotHoldOthers() {
    // More trickling connections than the server has handler threads.
    Tricklers slow(server_.port(), 50,
                   "POST /api/auth/login HTTP/1.1\r\nX-Slow: ", std::chrono::milliseconds(500));
    QCOMPARE(slow.connected(), 50);
    auto client = server_.client();
    const JsonReply reply = login(*client, "admin", adminPassword_.toStdString());
    QCOMPARE(reply.status, 200);
    // Answered while every slow client still held its connection.
    QCOMPARE(slow.stillOpen(), 50);
  }

  void loginFloodFromOneAddressLeavesOthersServed() {
    // Twenty machines' worth of logins from one address, all with the right
    // password, for as long as the other machine's login takes.
    std::atomic<bool> stop{false};
    std::atomic<int> busy{0};
    std::atomic<int> served{0};
    std::vector<std::thread> flood;
    struct Join {
      std::atomic<bool> &stop;
      std::vector<std::thread> &threads;
      ~Join() {
        stop = true;
        for (auto &thread : threads) thread.join();
      }
    } const join{stop, flood};
    for (int i = 0; i < 20; ++i) {
      flood.emplace_back([&] {
        while (!stop) {
          RawClient client;
          if (!client.connectTo(server_.port()) ||
              !client.send(loginRequest(loginBody("admin", adminPassword_)))) {
            continue;
          }
          const RawReply reply = client.readReply();
          if (reply.status == 503 && reply.description() == "server busy; try again shortly." &&
              reply.header("Retry-After") == "1") {
            ++busy;
          } else if (reply.status == 200) {
            ++served;
          }
        }
      });
    }
    QTRY_VERIFY_WITH_TIMEOUT(busy > 0 && served > 0, 30000);
    RawClient other;
    const bool connected = other.connectTo(server_.port(), "127.0.0.2") &&
                           other.send(loginRequest(loginBody("admin", adminPassword_)));
    const RawReply reply = other.readReply();
    QVERIFY(connected);
    // Refused only to the flooding address; the other got its turn.
    QCOMPARE(reply.status, 200);
  }

  void stopsPromptlyBesideSlowClients() {
    ServerProcess server;
    QVERIFY2(server.start(freshDatabasePath()), qPrintable(server.error()));
    Tricklers slow(server.port(), 8,
                   "GET /api/nothing HTTP/1.1\r\nX-Slow: ", std::chrono::milliseconds(500));
    RawClient halfBody;
    QVERIFY(halfBody.connectTo(server.port()));
    QVERIFY(halfBody.send(loginRequest(QByteArray(1000, ' ')).chopped(500)));
    RawClient idle;
    QVERIFY(idle.connectTo(server.port()));

    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(server.process().processId()), SIGTERM);
    // Bounded well below the 30 s it took when slow clients held the
    // handler threads; the server gives requests inside handlers 1 s.
    QVERIFY2(server.process().waitForFinished(4000), "still running 4 s after SIGTERM");
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QVERIFY(halfBody.closedByServer());
    QVERIFY(idle.closedByServer());
  }

  void failedLoginsThrottled() {
    // A server of its own, so that no other test's failures count.
    ServerProcess server;
    QVERIFY2(server.start(freshDatabasePath()), qPrintable(server.error()));
    const auto demo = kDemoLine.match(server.startLines().value(0));
    QVERIFY(demo.hasMatch());
    const std::string password = demo.captured(1).toStdString();
    auto client = server.client();

    for (int i = 0; i < 5; ++i) {
      QCOMPARE(login(*client, "admin", "guess" + std::to_string(i)).status, 401);
    }
    // Now refused without a password check, the right password too.
    for (const std::string &attempt : {std::string("guess5"), password}) {
      const auto refused = client->Post(
          "/api/auth/login", loginBody("admin", attempt.c_str()).toStdString(), "application/json");
      QVERIFY(refused);
      QCOMPARE(refused->status, 429);
      QCOMPARE(refused->get_header_value("Content-Type"), "application/json; charset=UTF-8");
      QCOMPARE(
          nlohmann::json::parse(refused->body, nullptr, false),
          nlohmann::json({{"description", "too many failed login attempts; try again later."}}));
      const int retryAfter = std::atoi(refused->get_header_value("Retry-After").c_str());
      QVERIFY2(retryAfter >= 1 && retryAfter <= 2,
               refused->get_header_value("Retry-After").c_str());
    }
    // Another account from elsewhere is not affected by this one's failures
    // (the address allowance is far larger).
    QCOMPARE(login(*client, "nobody", "x").status, 401);

    // Once the delay has passed, the right password is accepted at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const JsonReply accepted = login(*client, "admin", password);
    QCOMPARE(accepted.status, 200);
    QCOMPARE(accepted.json.value("role", ""), "admin");
    // ... and it cleared the account's failures.
    QCOMPARE(login(*client, "admin", "typo").status, 401);
    QCOMPARE(login(*client, "admin", password).status, 200);
  }

  void firstStartCompletedAfterCrash() {
    // What a start that failed after creating the tables leaves behind.
    const QString path = freshDatabasePath();
    { Database tablesOnly(path.toStdString()); }

    QString password;
    {
      ServerProcess server;
      QVERIFY2(server.start(path), qPrintable(server.error()));
      const auto demo = kDemoLine.match(server.startLines().value(0));
      QVERIFY2(demo.hasMatch(), qPrintable(server.startLines().join(u'|')));
      password = demo.captured(1);
      auto client = server.client();
      QCOMPARE(login(*client, "admin", password.toStdString()).status, 200);
      QVERIFY(server.stop(SIGTERM));
    }
    // Later starts announce no password, and say on one line how to set one.
    ServerProcess again;
    QVERIFY2(again.start(path), qPrintable(again.error()));
    QCOMPARE(again.startLines().size(), 1);
    QVERIFY(again.stop(SIGTERM));
    const QString err = QString::fromUtf8(again.process().readAllStandardError());
    const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().contains(QStringLiteral("add-user 'admin'")) &&
                 lines.front().contains(QStringLiteral("--role admin")) &&
                 lines.front().contains(path),
             qPrintable(err));
    QVERIFY(!err.contains(password));
  }

  void cleanupTestCase() { QVERIFY(server_.stop(SIGTERM)); }
};

QTEST_GUILESS_MAIN(TestServerHostileClients)
#include "test_server_hostile_clients.moc"

// The connection reader in front of httplib, in-process with short limits:
// deadlines that trickling cannot defeat, connection caps, the client
// address behind a proxy, and handlers learning that their client has gone.
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "api_server.h"
#include "client_liveness.h"
#include "json_reply.h"
#include "raw_client.h"

using namespace corvane::server;
using namespace corvane::server::testing;
using namespace std::chrono_literals;

namespace {

// Builds a minimal HTTP/1.1 GET; each line in extraHeaders must end with CR LF, and the final CR
// LF closes the head.
QByteArray get(const QByteArray &path, const QByteArray &extraHeaders = {}) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

// An ApiServer with test routes, listening on a free loopback port.
class RunningServer {
 public:
  // Routes are registered before binding, and the constructor returns only once the listener
  // thread reports running, so tests can connect at once.
  explicit RunningServer(const ConnectionLimits &limits) : server_(limits) {
    server_.Get("/address", [](const httplib::Request &request, httplib::Response &response) {
      replyJson(response, 200, {{"address", request.remote_addr}});
    });
    server_.Post("/size", [](const httplib::Request &request, httplib::Response &response) {
      replyJson(response, 200, {{"size", request.body.size()}});
    });
    // Sets entered first so the test can wait for the handler to start, then polls clientHasGone
    // every 10 ms for up to 20 s; the flags are atomic because the handler runs on a server thread
    // while the test reads them.
    server_.Get("/wait-for-leave", [this](const httplib::Request &, httplib::Response &response) {
      entered = true;
      const auto giveUp = std::chrono::steady_clock::now() + 20s;
      while (!clientHasGone() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(10ms);
      }
      sawLeave = clientHasGone();
      replyJson(response, 200, {{"left", sawLeave.load()}});
    });
    // Binding to any port lets the system choose a free one, which port() reports.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~RunningServer() { stop(); }

  // Does nothing once the thread is joined, so an explicit stop followed by the destructor is
  // harmless; closeConnections runs only after the listener thread has returned.
  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
    server_.closeConnections();
  }
  int port() const { return port_; }

  std::atomic<bool> entered{false};
  std::atomic<bool> sawLeave{false};

 private:
  ApiServer server_;
  int port_ = 0;
  std::thread thread_;
};

// Sends one byte every 100 ms until stopped or the server closes.
class Trickle {
 public:
  // The thread holds client by reference, so a Trickle must be destroyed before its client; the
  // test declares it after the client for that reason.
  explicit Trickle(RawClient &client) {
    thread_ = std::thread([this, &client] {
      while (!stop_ && client.send("x")) {
        ++sent_;
        std::this_thread::sleep_for(100ms);
      }
    });
  }
  ~Trickle() {
    stop_ = true;
    thread_.join();
  }
  int sent() const { return sent_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

// At one byte every 100 ms a trickle sends about 10 bytes a second, far under
// minBodyBytesPerSecond, and the 1 s head and body timeouts are what the tests expect to end such
// requests long before 200 bytes.
ConnectionLimits shortLimits() {
  ConnectionLimits limits;
  limits.idleTimeout = 300ms;
  limits.headTimeout = 1s;
  limits.bodyTimeout = 1s;
  limits.minBodyBytesPerSecond = 1024 * 1024;
  limits.handlerThreads = 2;
  limits.stopGrace = 500ms;
  return limits;
}

}  // namespace

class TestApiServer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void trickledRequestRefusedAtItsDeadline_data() {
    QTest::addColumn<QByteArray>("start");
    // The head row leaves a header value open, so every trickled byte extends it; the body row
    // announces 1000 bytes that the trickle cannot deliver in time.
    QTest::newRow("head") << QByteArray("GET /address HTTP/1.1\r\nX-Slow: ");
    QTest::newRow("body") << QByteArray(
        "POST /size HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n");
  }
  void trickledRequestRefusedAtItsDeadline() {
    QFETCH(QByteArray, start);
    RunningServer server(shortLimits());
    RawClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(client.send(start));
    // Every 100 ms a byte: no single read ever waits long, yet the request
    // as a whole must end at its deadline, long before 200 bytes are in.
    const Trickle trickle(client);
    const RawReply reply = client.readReply(20000);
    QCOMPARE(reply.status, 408);
    QCOMPARE(reply.description(), "request not received in time");
    QVERIFY2(trickle.sent() < 200, qPrintable(QString::number(trickle.sent())));
  }

  void idleConnectionsClosedQuietly() {
    RunningServer server(shortLimits());
    RawClient fresh;
    QVERIFY(fresh.connectTo(server.port()));
    // A connection that never sends must be closed without any reply bytes, since bytes arriving
    // make closedByServer return false.
    QVERIFY(fresh.closedByServer(10000));

    // A kept-alive connection serves several requests, then is closed when
    // it stays idle.
    RawClient kept;
    QVERIFY(kept.connectTo(server.port()));
    for (int i = 0; i < 3; ++i) {
      QVERIFY(kept.send(get("/address")));
      QCOMPARE(kept.readReply().status, 200);
    }
    QVERIFY(kept.closedByServer(10000));
  }

  void connectionsPerAddressCapped() {
    ConnectionLimits limits = shortLimits();
    // Long idle and head timeouts keep the three silent connections open for the whole test.
    limits.idleTimeout = 20s;
    limits.headTimeout = 20s;
    limits.maxConnectionsPerAddress = 3;
    RunningServer server(limits);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
      held.push_back(std::make_unique<RawClient>());
      QVERIFY(held.back()->connectTo(server.port()));
    }
    RawClient extra;
    QVERIFY(extra.connectTo(server.port()));
    // The fourth connection is refused with a reply before it sends anything.
    const RawReply refused = extra.readReply();
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.description(), "too many connections");
    QCOMPARE(refused.header("Retry-After"), "1");

    // A freed place can be taken again, once the server has seen it freed.
    held.front()->close();
    bool served = false;
    // The server notices the close asynchronously, so the test retries up to 100 times, about 50
    // ms apart.
    for (int attempt = 0; attempt < 100 && !served; ++attempt) {
      RawClient again;
      served = again.connectTo(server.port()) && again.send(get("/address")) &&
               again.readReply(5000).status == 200;
      if (!served) std::this_thread::sleep_for(50ms);
    }
    QVERIFY(served);
  }

  void clientAddressBehindProxy_data() {
    QTest::addColumn<bool>("proxied");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QString>("address");
    QTest::newRow("direct, header ignored")
        << false << QByteArray("X-Real-IP: 203.0.113.7\r\n") << QStringLiteral("127.0.0.1");
    QTest::newRow("proxied, header used")
        << true << QByteArray("X-Real-IP: 203.0.113.7\r\n") << QStringLiteral("203.0.113.7");
    QTest::newRow("proxied, no header") << true << QByteArray() << QStringLiteral("127.0.0.1");
  }
  void clientAddressBehindProxy() {
    QFETCH(bool, proxied);
    QFETCH(QByteArray, headers);
    QFETCH(QString, address);
    ConnectionLimits limits = shortLimits();
    limits.proxied = proxied;
    RunningServer server(limits);
    RawClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(client.send(get("/address", headers)));
    const RawReply reply = client.readReply();
    QCOMPARE(reply.status, 200);
    QCOMPARE(QString::fromStdString(reply.json.value("address", "")), address);
  }

  void handlerLearnsThatItsClientLeft() {
    RunningServer server(shortLimits());
    RawClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(client.send(get("/wait-for-leave")));
    // QTRY_VERIFY polls until the handler has started, so the close below happens while the
    // request is inside it.
    QTRY_VERIFY(server.entered);
    client.close();
    QTRY_VERIFY_WITH_TIMEOUT(server.sawLeave, 10000);
  }

  void closingEndsEveryConnection() {
    ConnectionLimits limits = shortLimits();
    limits.idleTimeout = 20s;
    limits.headTimeout = 20s;
    auto server = std::make_unique<RunningServer>(limits);
    std::vector<std::unique_ptr<RawClient>> clients;
    // Three connections in different states: a head cut inside a header value, nothing sent at
    // all, and a body of which 4 of 100 announced bytes arrived.
    for (const QByteArray &start :
         {QByteArray("GET /address HTTP/1.1\r\nX-Slow: a"), QByteArray(),
          QByteArray("POST /size HTTP/1.1\r\nContent-Length: 100\r\n\r\nhalf")}) {
      clients.push_back(std::make_unique<RawClient>());
      QVERIFY(clients.back()->connectTo(server->port()));
      if (!start.isEmpty()) QVERIFY(clients.back()->send(start));
    }
    RawClient inHandler;
    QVERIFY(inHandler.connectTo(server->port()));
    QVERIFY(inHandler.send(get("/wait-for-leave")));
    QTRY_VERIFY(server->entered);

    server->stop();
    // The handler was told, and every connection is gone.
    QVERIFY(server->sawLeave);
    for (auto &client : clients) QVERIFY(client->closedByServer());
    const RawReply last = inHandler.readReply(5000);
    // The handler may have replied before its socket closed, or the close may have come first; a
    // reply must still be followed by the close.
    QVERIFY(last.status == 0 || last.status == 200);
    if (last.status == 200) QVERIFY(inHandler.closedByServer());
  }
};

QTEST_GUILESS_MAIN(TestApiServer)
#include "test_api_server.moc"

// The checks a request passes before any handler: the head rules and the
// failed-login throttle, without sockets, on a clock the test moves.
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "login_throttle.h"
#include "request_head.h"

using namespace corvane::server;
using namespace std::chrono_literals;

namespace {

// Each line gets its own name, X-Filler-0, X-Filler-1 and so on, so count lines are all distinct
// headers.
QByteArray headerLines(int count) {
  QByteArray lines;
  for (int i = 0; i < count; ++i) lines += "X-Filler-" + QByteArray::number(i) + ": x\r\n";
  return lines;
}

}  // namespace

class TestRequestGuards : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void headVerdict_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("description");
    // Status 0 marks a head that passes; bodyBytes is the announced body length and is compared
    // only for those rows.
    QTest::addColumn<qulonglong>("bodyBytes");

    const QByteArray post = "POST /api/auth/login HTTP/1.1\r\nHost: h\r\n";
    QTest::newRow("plain GET") << QByteArray("GET /api/x HTTP/1.1\r\nHost: h\r\n\r\n") << 0
                               << QString() << 0ull;
    QTest::newRow("POST with length") << post + "Content-Length: 12\r\n\r\n"
                                      << 0 << QString() << 12ull;
    // Bare LF line ends are accepted as well as CR LF.
    QTest::newRow("LF line ends") << QByteArray("POST /a HTTP/1.1\nContent-Length: 3\n\n") << 0
                                  << QString() << 3ull;
    QTest::newRow("HTTP/1.0") << QByteArray("GET / HTTP/1.0\r\n\r\n") << 0 << QString() << 0ull;
    QTest::newRow("identity encoding")
        << post + "Content-Encoding: identity\r\nContent-Length: 2\r\n\r\n"
        << 0 << QString() << 2ull;
    QTest::newRow("DELETE without length")
        << QByteArray("DELETE /a HTTP/1.1\r\n\r\n") << 0 << QString() << 0ull;
    // Pairs with the over-the-limit row below: against maxBodyBytes 1000 set in headVerdict, 1000
    // bytes pass and 1001 give 413.
    QTest::newRow("body at the limit") << post + "Content-Length: 1000\r\n\r\n"
                                       << 0 << QString() << 1000ull;

    QTest::newRow("gzip body") << post + "Content-Encoding: gzip\r\nContent-Length: 20\r\n\r\n"
                               << 415
                               << QStringLiteral("compressed request bodies are not accepted")
                               << 0ull;
    QTest::newRow("deflate, odd case")
        << post + "content-encoding: DEFLATE\r\nContent-Length: 20\r\n\r\n"
        << 415 << QStringLiteral("compressed request bodies are not accepted") << 0ull;
    QTest::newRow("chunked") << post + "Transfer-Encoding: chunked\r\n\r\n"
                             << 411
                             << QStringLiteral(
                                    "chunked or transfer-coded request bodies are not "
                                    "accepted; send the body with a Content-Length")
                             << 0ull;
    // Transfer-Encoding outweighs a Content-Length in the same head: the verdict is 411, not a
    // body of 5.
    QTest::newRow("chunked beside a length")
        << post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
        << 411
        << QStringLiteral(
               "chunked or transfer-coded request bodies are not accepted; send the "
               "body with a Content-Length")
        << 0ull;
    QTest::newRow("POST without length")
        << post + "\r\n"
        << 411 << QStringLiteral("a request body needs a Content-Length") << 0ull;
    QTest::newRow("PUT without length")
        << QByteArray("PUT /a HTTP/1.1\r\n\r\n") << 411
        << QStringLiteral("a request body needs a Content-Length") << 0ull;
    // A second Content-Length is refused even when it repeats the value, and header names are
    // matched regardless of case.
    QTest::newRow("duplicate length, same value")
        << post + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n"
        << 400 << QStringLiteral("duplicate Content-Length") << 0ull;
    QTest::newRow("duplicate length, other case")
        << post + "Content-Length: 5\r\ncontent-length: 9\r\n\r\n"
        << 400 << QStringLiteral("duplicate Content-Length") << 0ull;
    // Only plain digits count as a length: a sign, a list, or a 20-digit value all give 400 rather
    // than a number.
    QTest::newRow("length with sign") << post + "Content-Length: +5\r\n\r\n"
                                      << 400 << QStringLiteral("invalid Content-Length") << 0ull;
    QTest::newRow("length list") << post + "Content-Length: 5, 5\r\n\r\n"
                                 << 400 << QStringLiteral("invalid Content-Length") << 0ull;
    QTest::newRow("huge length") << post + "Content-Length: 99999999999999999999\r\n\r\n"
                                 << 400 << QStringLiteral("invalid Content-Length") << 0ull;
    QTest::newRow("body over the limit") << post + "Content-Length: 1001\r\n\r\n"
                                         << 413 << QStringLiteral("request body too large") << 0ull;
    // 20 filler lines meet maxHeaderLines 20 and pass; 21 exceed it.
    QTest::newRow("header lines at the limit")
        << QByteArray("GET / HTTP/1.1\r\n") + headerLines(20) + "\r\n"
        << 0 << QString() << 0ull;
    QTest::newRow("too many header lines")
        << QByteArray("GET / HTTP/1.1\r\n") + headerLines(21) + "\r\n"
        << 431 << QStringLiteral("too many request header lines") << 0ull;
    // A 2100-byte value alone pushes the head past maxHeadBytes 2048.
    QTest::newRow("head too large")
        << QByteArray("GET / HTTP/1.1\r\nX-Big: ") + QByteArray(2100, 'a') + "\r\n\r\n"
        << 431 << QStringLiteral("request header fields too large") << 0ull;
    // The 600-byte target makes the request line longer than maxRequestLineBytes 512.
    QTest::newRow("request line too long")
        << QByteArray("GET /") + QByteArray(600, 'a') + " HTTP/1.1\r\n\r\n"
        << 414 << QStringLiteral("request address too long") << 0ull;
    // A line that starts with blanks would continue the previous header by folding, and is
    // refused.
    QTest::newRow("folded header line")
        << QByteArray("GET / HTTP/1.1\r\nX-A: 1\r\n  continued\r\n\r\n") << 400
        << QStringLiteral("malformed header line") << 0ull;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nNoColon\r\n\r\n") << 400
                                          << QStringLiteral("malformed header line") << 0ull;
    // Whitespace between the name and the colon makes the line malformed instead of naming a
    // different header.
    QTest::newRow("space before colon")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length : 5\r\n\r\n") << 400
        << QStringLiteral("malformed header line") << 0ull;
    QTest::newRow("NUL in a value") << QByteArray("GET / HTTP/1.1\r\nX-A: a") + '\0' + "b\r\n\r\n"
                                    << 400 << QStringLiteral("malformed header line") << 0ull;
    // Two parts, or a blank inside the target, both make the request line malformed.
    QTest::newRow("two-part request line")
        << QByteArray("GET /\r\n\r\n") << 400 << QStringLiteral("malformed request line") << 0ull;
    QTest::newRow("blank in target") << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << 400
                                     << QStringLiteral("malformed request line") << 0ull;
    QTest::newRow("other version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505
                                   << QStringLiteral("HTTP version not supported") << 0ull;
    QTest::newRow("other expectation") << post + "Expect: magic\r\nContent-Length: 1\r\n\r\n"
                                       << 417 << QStringLiteral("unsupported expectation") << 0ull;
  }
  void headVerdict() {
    QFETCH(QByteArray, head);
    QFETCH(int, status);
    QFETCH(QString, description);
    QFETCH(qulonglong, bodyBytes);
    RequestLimits limits;
    limits.maxRequestLineBytes = 512;
    limits.maxHeadBytes = 2048;
    limits.maxHeaderLines = 20;
    limits.maxBodyBytes = 1000;
    // The head ends where the reader would cut it.
    const std::string text = head.toStdString();
    // headEnd returns the offset just past the terminating blank line, so every row must end
    // exactly there with no body bytes after it.
    QCOMPARE(headEnd(text), std::optional<std::size_t>(text.size()));
    const HeadVerdict verdict = inspectRequestHead(text, limits);
    QCOMPARE(verdict.status, status);
    QCOMPARE(QString::fromStdString(verdict.description), description);
    if (status == 0) QCOMPARE(verdict.bodyBytes, bodyBytes);
  }

  void headRewrittenForHandlers() {
    // The request line ends in a bare LF, yet the rewritten head uses CR LF throughout; Range,
    // If-Range and Expect are dropped, while expectsContinue keeps the expectation.
    const HeadVerdict verdict = inspectRequestHead(
        "POST /a HTTP/1.1\nHost: h\r\nRange: bytes=0-3\r\nExpect: 100-continue\r\n"
        "If-Range: x\r\nContent-Length: 2\r\n\r\n",
        RequestLimits{});
    QCOMPARE(verdict.status, 0);
    QVERIFY(verdict.expectsContinue);
    // Ranges never cut a JSON reply, and the reader answers the expectation.
    QCOMPARE(verdict.head, "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n");
  }

  void headEndFound_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("end");  // -1: incomplete
    QTest::newRow("nothing") << QByteArray() << -1;
    QTest::newRow("request line only") << QByteArray("GET / HTTP/1.1\r\n") << -1;
    // Ends count the terminator: 14 bytes of request line plus CR LF CR LF give 18, and LF LF
    // gives 16.
    QTest::newRow("CR LF CR LF") << QByteArray("GET / HTTP/1.1\r\n\r\nrest") << 18;
    QTest::newRow("LF LF") << QByteArray("GET / HTTP/1.1\n\nrest") << 16;
    // A bare LF followed by CR LF also ends the head: 16 + 4 + 3 = 23.
    QTest::newRow("mixed") << QByteArray("GET / HTTP/1.1\r\nA: b\n\r\nbody") << 23;
    // CR LF CR with the last LF still to come is not yet an end.
    QTest::newRow("half an end") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n\r") << -1;
  }
  void headEndFound() {
    QFETCH(QByteArray, received);
    QFETCH(int, end);
    const auto found = headEnd(received.toStdString());
    QCOMPARE(found ? static_cast<int>(*found) : -1, end);
  }

  void partialHeadRefusedEarly_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("status");
    // Status 0 here means not refused yet: the head may still end well.
    QTest::newRow("short start") << QByteArray("GET / HTTP/1.1\r\nX-A: 1\r\n") << 0;
    // 600 bytes with no line end already exceed the 512-byte request line, so the verdict needs no
    // terminator.
    QTest::newRow("endless request line") << QByteArray(600, 'a') << 414;
    QTest::newRow("endless header line")
        << QByteArray("GET / HTTP/1.1\r\nX-A: ") + QByteArray(3000, 'a') << 431;
    // 22 complete filler lines exceed maxHeaderLines 20 before the blank line arrives.
    QTest::newRow("endless header lines")
        << QByteArray("GET / HTTP/1.1\r\n") + headerLines(22) << 431;
  }
  void partialHeadRefusedEarly() {
    QFETCH(QByteArray, received);
    QFETCH(int, status);
    RequestLimits limits;
    limits.maxRequestLineBytes = 512;
    limits.maxHeadBytes = 2048;
    limits.maxHeaderLines = 20;
    QCOMPARE(inspectPartialHead(received.toStdString(), limits).status, status);
  }

  void throttleDelays_data() {
    // Each step: "f" a failure, "s" a success, "+N" N seconds pass, "~N" N
    // milliseconds pass, "?N" the
    // expected wait now in seconds. Account rule: 3 free, 2 s doubling to 16 s,
    // forgotten after 60 s; the address rule allows 100 and plays no part.
    QTest::addColumn<QString>("steps");
    QTest::newRow("free failures") << QStringLiteral("f f ?0");
    // Three failures at time 0 cost 2 s; after 1 s one second is left, and after 2 s none.
    QTest::newRow("first delay after the free ones") << QStringLiteral("f f f ?2 +1 ?1 +1 ?0");
    // Each further failure, made once the current wait has passed, doubles the wait: 4, 8, then 16
    // s.
    QTest::newRow("doubling") << QStringLiteral("f f f +2 f ?4 +4 f ?8 +8 f ?16");
    QTest::newRow("capped") << QStringLiteral("f f f f f f f f ?16");
    // Remaining time rounds up to whole seconds: at 500 ms 1.5 s remain and read 2, at 1500 ms 0.5
    // s reads 1, at 1999 ms 1 ms still reads 1, and at 2000 ms nothing remains.
    QTest::newRow("part seconds round up")
        << QStringLiteral("f f f ~500 ?2 ~1000 ?1 ~499 ?1 ~1 ?0");
    // After the success two failures are free again and the wait stays 0.
    QTest::newRow("success clears") << QStringLiteral("f f f ?2 +2 s ?0 f ?0 f ?0");
    // After 60 quiet seconds the count restarts, so only the third later failure brings back the 2
    // s wait.
    QTest::newRow("forgotten after quiet time") << QStringLiteral("f f f f +60 ?0 f ?0 f ?0 f ?2");
    // The 59 s gap is under the 60 s quiet time, so the third failure still counts and costs 2 s.
    QTest::newRow("a failure within the quiet time keeps them") << QStringLiteral("f f +59 f ?2");
  }
  void throttleDelays() {
    QFETCH(QString, steps);
    LoginThrottle::Clock::time_point now{};
    LoginThrottle::Policy policy;
    policy.perAccount = {3, 2s, 16s, 60s};
    policy.perAddress = {100, 1s, 60s, 60s};
    // The clock lambda captures now by reference, so the + and ~ steps move the throttle's time
    // without sleeping.
    LoginThrottle throttle(policy, [&now] { return now; });
    for (const QString &step : steps.split(u' ')) {
      // For f and s the number is 0 and unused.
      const int number = step.mid(1).toInt();
      if (step == u"f") {
        throttle.recordFailure("bob", "10.0.0.1");
      } else if (step == u"s") {
        throttle.recordSuccess("bob");
      } else if (step.startsWith(u'+')) {
        now += std::chrono::seconds(number);
      } else if (step.startsWith(u'~')) {
        now += std::chrono::milliseconds(number);
      } else {
        QVERIFY2(throttle.retryAfter("bob", "10.0.0.1") == std::chrono::seconds(number),
                 qPrintable(step + QStringLiteral(" got ") +
                            QString::number(throttle.retryAfter("bob", "10.0.0.1").count())));
      }
    }
  }

  void throttleKeepsAccountsAndAddressesApart() {
    LoginThrottle::Clock::time_point now{};
    LoginThrottle::Policy policy;
    policy.perAccount = {2, 1s, 60s, 600s};
    policy.perAddress = {4, 5s, 60s, 600s};
    LoginThrottle throttle(policy, [&now] { return now; });

    // Two failures on bob from one address block bob everywhere...
    throttle.recordFailure("bob", "10.0.0.1");
    throttle.recordFailure("bob", "10.0.0.1");
    QCOMPARE(throttle.retryAfter("bob", "10.0.0.9"), 1s);
    // ...but not alice, from that address or another.
    QCOMPARE(throttle.retryAfter("alice", "10.0.0.1"), 0s);
    // Failures on many accounts from one address block that address for all.
    throttle.recordFailure("carol", "10.0.0.1");
    throttle.recordFailure("dave", "10.0.0.1");
    // The address now has four failures, meeting the 4 in perAddress, so any account from it waits
    // that rule's 5 s.
    QCOMPARE(throttle.retryAfter("alice", "10.0.0.1"), 5s);
    QCOMPARE(throttle.retryAfter("alice", "10.0.0.2"), 0s);
    // A right password clears the account, not the address.
    throttle.recordSuccess("bob");
    QCOMPARE(throttle.retryAfter("bob", "10.0.0.9"), 0s);
    // From the address with four failures bob still waits 5 s, so retryAfter reports the address
    // wait even with the account cleared.
    QCOMPARE(throttle.retryAfter("bob", "10.0.0.1"), 5s);
  }

  void loginsUnderWayCappedPerAddress() {
    LoginThrottle::Policy policy;
    policy.maxConcurrentPerAddress = 2;
    policy.maxConcurrent = 4;
    LoginThrottle throttle(policy);
    // Trace: the first address takes both of its places and is refused a third; the second takes
    // one, making three in all.
    QVERIFY(throttle.tryEnter("10.0.0.1"));
    QVERIFY(throttle.tryEnter("10.0.0.1"));
    QVERIFY(!throttle.tryEnter("10.0.0.1"));
    QVERIFY(throttle.tryEnter("10.0.0.2"));
    // A leave frees a place for the same address at once.
    throttle.leave("10.0.0.1");
    QVERIFY(throttle.tryEnter("10.0.0.1"));
    QVERIFY(!throttle.tryEnter("10.0.0.1"));
    // A refused attempt counted nothing: two leaves free both places.
    throttle.leave("10.0.0.1");
    throttle.leave("10.0.0.1");
    QVERIFY(throttle.tryEnter("10.0.0.1"));
    QVERIFY(throttle.tryEnter("10.0.0.1"));
    // Four in all: a third address finds no place, until one leaves.
    QVERIFY(throttle.tryEnter("10.0.0.2"));
    QVERIFY(!throttle.tryEnter("10.0.0.3"));
    throttle.leave("10.0.0.2");
    QVERIFY(throttle.tryEnter("10.0.0.3"));
  }

  void passwordChecksTakeTurnsPerAddress() {
    LoginThrottle throttle;
    const auto never = [] { return false; };
    // The first call takes the turn for that address, and no endTurn releases it until after the
    // thread below starts.
    QVERIFY(throttle.awaitTurn("10.0.0.1", never, 1s));
    // Another address has its own turn at once.
    QVERIFY(throttle.awaitTurn("10.0.0.2", never, 1s));
    // The same address waits: until patience runs out, or while its client
    // has not gone...
    QVERIFY(!throttle.awaitTurn("10.0.0.1", never, 200ms));
    // With the gone check returning true, the wait ends false despite 10 s of patience.
    QVERIFY(!throttle.awaitTurn(
        "10.0.0.1", [] { return true; }, 10s));
    // ...and gets the turn once the first check ends.
    std::atomic<bool> got{false};
    std::thread second([&] { got = throttle.awaitTurn("10.0.0.1", never, 10s); });
    // The 200 ms pause lets the second thread start waiting, so got must still be false before
    // endTurn.
    std::this_thread::sleep_for(200ms);
    QVERIFY(!got);
    throttle.endTurn("10.0.0.1");
    second.join();
    QVERIFY(got);
  }

  void throttleMemoryBounded() {
    LoginThrottle::Clock::time_point now{};
    LoginThrottle::Policy policy;
    // With 1 in perAccount, a single failure already costs 1 s, which makes a remembered name
    // visible as a 1 s wait.
    policy.perAccount = {1, 1s, 60s, 600s};
    policy.perAddress = {1000000, 1s, 60s, 600s};
    policy.maxEntries = 100;
    LoginThrottle throttle(policy, [&now] { return now; });
    // A flood of made-up names forgets the oldest first, never the newest.
    for (int i = 0; i < 1000; ++i) {
      // Stepping the clock 1 ms per name gives each entry a distinct age, so which is oldest is
      // well defined.
      now += 1ms;
      throttle.recordFailure("name" + std::to_string(i), "10.0.0.1");
    }
    // Only 100 entries fit: the newest name still waits 1 s, while name0, among the 900 evicted,
    // reads as never having failed.
    QCOMPARE(throttle.retryAfter("name999", "10.0.0.1"), 1s);
    QCOMPARE(throttle.retryAfter("name0", "10.0.0.1"), 0s);
  }
};

QTEST_GUILESS_MAIN(TestRequestGuards)
#include "test_request_guards.moc"

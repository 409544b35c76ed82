// The request layer against a server that redirects, floods or trickles: every
// request stays with serverAddress, and every reply is bounded in size and time.
#include "core/services/api_client.h"
#include "core/services/error_codes.h"
#include "core/services/report_tracking_client.h"
#include "network/qt_transport.h"

#include "support/api_test_support.h"
#include "support/scripted_http_server.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QtTest>

using namespace Qt::StringLiterals;
using Response = ScriptedHttpServer::Response;

// Registering both types as metatypes lets QTest carry them as columns of the _data tables.
Q_DECLARE_METATYPE(ScriptedHttpServer::Response)
Q_DECLARE_METATYPE(RequestSpec)

namespace {

// Of the two texts, the redirect rows expect statusText for plain requests. The rows for endless
// or trickled replies expect failureText.
const RequestSpec plainGet{"GET",
                           u"/api/corvane/get/daily_tracking"_s,
                           RequestPattern::Plain,
                           200,
                           u"Άγνωστο σφάλμα 005"_s,
                           u"Άγνωστο σφάλμα 004"_s};
const RequestSpec plainPost{"POST",
                            u"/api/corvane/send/daily_tracking_history"_s,
                            RequestPattern::Plain,
                            200,
                            u"Άγνωστο σφάλμα 003"_s,
                            u"Άγνωστο σφάλμα 010"_s};
// The mapped request leaves its status text empty. For this pattern a failing reply's text is
// looked for in its body, and when the body holds none, failureText is what the redirect rows
// expect.
const RequestSpec mappedPost{"POST", u"/api/auth/register"_s, RequestPattern::Mapped, 201,
                             {},     u"Άγνωστο σφάλμα 012"_s};

const QString password = u"Σωστός-κωδικός 7!"_s;
const QString earlierToken = u"earlier-token"_s;

// A JSON text of exactly `size` bytes: a list padded with spaces.
QByteArray jsonOfSize(qint64 size) { return "[" + QByteArray(size - 2, ' ') + "]"; }

// A client of `server` with the given no-progress timeout and deadline.
struct Client {
  // The defaults are a 10 s no-progress timeout and a 30 s deadline. The trickle test passes 5000
  // and 1500 so that only the deadline can end a slow reply.
  Client(const ScriptedHttpServer &server, int timeoutMs = 10000, int deadlineMs = 30000)
      : api(&transport, settingsFor(server, timeoutMs, deadlineMs)), tracking(api) {
    // Starting with a token lets each test see that a failed or refused login keeps this token
    // rather than clearing or replacing it.
    session.token = earlierToken;
  }
  // testSettings takes the address and the timeout; the deadline is written over it afterwards.
  static AppSettings settingsFor(const ScriptedHttpServer &server, int timeoutMs, int deadlineMs) {
    AppSettings settings = testSettings(server.address(), timeoutMs);
    settings.requestDeadlineMs = deadlineMs;
    return settings;
  }

  // The record is shared with the callback, so it outlives this call and the test can poll
  // record->calls until the reply has been handled.
  std::shared_ptr<CallbackRecord> send(const RequestSpec &spec) {
    auto record = std::make_shared<CallbackRecord>();
    // A GET goes with an empty RequestBody and any other method with an empty JSON object.
    api.send(spec, session, spec.method == "GET" ? RequestBody() : RequestBody(QJsonObject{}),
             &context, recordInto(record));
    return record;
  }
  std::shared_ptr<CallbackRecord> login() {
    auto record = std::make_shared<CallbackRecord>();
    // On success the login writes its token into session; implausibleLoginTokens compares
    // session.token with the token served.
    tracking.doLogin(session, u"maria"_s, password, &context, recordInto(record));
    return record;
  }
  // One raw exchange, waited for.
  RawReply exchange(qint64 maxReplyBytes) {
    // exchange skips the request patterns and their messages and hands back the raw reply, with
    // its tooLarge and timedOut flags, read up to maxReplyBytes.
    std::optional<RawReply> raw;
    api.exchange(
        "GET", api.urlFor(u"/api/x"_s), ApiClient::loginHeaders(), {}, &context,
        [&raw](const RawReply &reply) { raw = reply; }, maxReplyBytes);
    // If no reply arrives within 20 s this returns a default RawReply, whose flags the caller's
    // checks then compare.
    if (!QTest::qWaitFor([&] { return raw.has_value(); }, 20000)) return {};
    return *raw;
  }

  // Members are built in declaration order, and each depends on the one before: transport on
  // manager, api on transport, tracking on api. Reordering them would hand a member an unbuilt
  // object.
  QNetworkAccessManager manager;
  QtTransport transport{&manager};
  ApiClient api;
  ReportTrackingClient tracking;
  // This QObject is passed as the context of every callback.
  QObject context;
  GlobalVars session;
};

}  // namespace

class TestHostileServer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void redirectsAreNotFollowed_data();
  void redirectsAreNotFollowed();
  void loginRedirectSendsNothingElsewhere_data();
  void loginRedirectSendsNothingElsewhere();

  void replySizeIsBounded_data();
  void replySizeIsBounded();
  void oversizedRepliesFailWithUsualText_data();
  void oversizedRepliesFailWithUsualText();

  void trickleMeetsTheDeadline_data();
  void trickleMeetsTheDeadline();

  void implausibleLoginTokens_data();
  void implausibleLoginTokens();
};

void TestHostileServer::redirectsAreNotFollowed_data() {
  QTest::addColumn<RequestSpec>("spec");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("expected");

  // All five redirect statuses are tried for each request kind, including 307 and 308, which keep
  // the method and body.
  for (const int status : {301, 302, 303, 307, 308}) {
    QTest::addRow("plain GET, %d", status) << plainGet << status << plainGet.statusText;
    QTest::addRow("plain POST, %d", status) << plainPost << status << plainPost.statusText;
    // The redirect's body has no description: the mapped fallback.
    QTest::addRow("mapped POST, %d", status) << mappedPost << status << mappedPost.failureText;
  }
}

void TestHostileServer::redirectsAreNotFollowed() {
  QFETCH(RequestSpec, spec);
  QFETCH(int, status);
  QFETCH(QString, expected);

  ScriptedHttpServer server;
  ScriptedHttpServer elsewhere;  // another port of the same host
  // The other server answers every request with a success, so a followed redirect would turn the
  // expected failure into a success.
  elsewhere.setFallback(Response::json(spec.successStatus, QJsonObject{{u"data"_s, 1}}));
  // Only this reply is queued: a redirect to the same path on the other server.
  server.enqueue(
      Response::redirect(status, "http://" + elsewhere.address().toUtf8() + spec.path.toUtf8()));
  Client client(server);
  const auto record = client.send(spec);
  QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 15000);

  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, expected);
  // The status reported is the redirect's own, not anything the target would have sent.
  QCOMPARE(record->result.status, status);
  QCOMPARE(server.requests().size(), 1);
  // Give a followed redirect every chance to show.
  QTest::qWait(50);
  // A connection count of zero shows that the request never reached the other server at all.
  QCOMPARE(elsewhere.connectionCount(), 0);
}

void TestHostileServer::loginRedirectSendsNothingElsewhere_data() {
  QTest::addColumn<int>("status");
  for (const int status : {302, 307, 308}) QTest::addRow("%d", status) << status;
}

void TestHostileServer::loginRedirectSendsNothingElsewhere() {
  QFETCH(int, status);

  ScriptedHttpServer server;
  ScriptedHttpServer elsewhere;
  // If the login followed the redirect, the session token would change to the one this server
  // hands out.
  elsewhere.setFallback(Response::json(200, QJsonObject{{u"jwt_token"_s, u"stolen"_s}}));
  server.enqueue(
      Response::redirect(status, "http://" + elsewhere.address().toUtf8() + "/api/auth/login"));
  Client client(server);
  const auto record = client.login();
  QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 15000);

  QCOMPARE(record->result.error, Messages::loginUnknown);
  // The session keeps its earlier token, so nothing from the other server was taken.
  QCOMPARE(client.session.token, earlierToken);
  QCOMPARE(server.requests().size(), 1);
  QTest::qWait(50);
  QCOMPARE(elsewhere.connectionCount(), 0);
  QVERIFY(elsewhere.requests().isEmpty());
}

void TestHostileServer::replySizeIsBounded_data() {
  QTest::addColumn<Response>("response");
  QTest::addColumn<qint64>("limit");
  QTest::addColumn<bool>("tooLarge");

  // Each limit is tried at its exact size and one byte over, so the boundary is pinned on both
  // sides.
  const qint64 json = ReplyLimits::maxJsonReplyBytes;
  const qint64 login = ReplyLimits::maxLoginReplyBytes;
  QTest::newRow("JSON at its limit") << Response::text(200, jsonOfSize(json)) << json << false;
  QTest::newRow("JSON one byte over") << Response::text(200, jsonOfSize(json + 1)) << json << true;
  QTest::newRow("login at its limit") << Response::text(200, jsonOfSize(login)) << login << false;
  QTest::newRow("login one byte over")
      << Response::text(200, jsonOfSize(login + 1)) << login << true;
  // A 500 reply whose body is twice the login limit is still refused as too large: the limit holds
  // whatever the status.
  QTest::newRow("error status, oversized body")
      << Response::text(500, jsonOfSize(login * 2)) << login << true;
  // 300LL << 20 is 314572800 bytes. This row declares that length up front, while the next rows
  // send no length, so only counting the bytes as they arrive can stop them.
  QTest::newRow("declares 300 MiB") << Response::endless(300LL << 20) << json << true;
  QTest::newRow("endless, no length") << Response::endless() << json << true;
  QTest::newRow("endless login, no length") << Response::endless() << login << true;
}

void TestHostileServer::replySizeIsBounded() {
  QFETCH(Response, response);
  QFETCH(qint64, limit);
  QFETCH(bool, tooLarge);

  ScriptedHttpServer server;
  server.enqueue(response);
  Client client(server);
  const RawReply raw = client.exchange(limit);

  QCOMPARE(raw.tooLarge, tooLarge);
  // In these rows the transport counts as failed exactly when the reply is too large.
  QCOMPARE(raw.transportFailed(), tooLarge);
  if (tooLarge) {
    QVERIFY(raw.body.isEmpty());
    QVERIFY(!raw.timedOut);
    // The client stopped reading soon after the limit: what the server got
    // out is the limit plus what the socket buffers hold, nowhere near a
    // body that never ends.
    QVERIFY2(server.streamedBytes() < limit + (16LL << 20),
             qPrintable(QString::number(server.streamedBytes())));
  } else {
    // An accepted reply arrives whole: its body is exactly the limit and decodes as JSON, a list
    // of spaces.
    QCOMPARE(raw.body.size(), limit);
    QVERIFY(ApiClient::decodeJson(raw.body).has_value());
  }
}

void TestHostileServer::oversizedRepliesFailWithUsualText_data() {
  QTest::addColumn<QString>("request");  // "login" or the spec's path
  QTest::addColumn<Response>("response");
  QTest::addColumn<QString>("expected");

  // The body opens with a readable token but is 28 bytes longer than the login limit, so the token
  // must not be taken.
  const QByteArray tokenPadded =
      R"({"jwt_token":"tok","pad":")" + QByteArray(ReplyLimits::maxLoginReplyBytes, 'x') + "\"}";
  QTest::newRow("login, long reply with a token")
      << u"login"_s << Response::text(200, tokenPadded) << Messages::loginUnknown;
  QTest::newRow("login, endless") << u"login"_s << Response::endless() << Messages::loginUnknown;
  QTest::newRow("login, declares 300 MiB")
      << u"login"_s << Response::endless(300LL << 20) << Messages::loginUnknown;
  QTest::newRow("plain, endless") << plainGet.path << Response::endless() << plainGet.failureText;
  QTest::newRow("mapped, endless")
      << mappedPost.path << Response::endless() << mappedPost.failureText;
}

void TestHostileServer::oversizedRepliesFailWithUsualText() {
  QFETCH(QString, request);
  QFETCH(Response, response);
  QFETCH(QString, expected);

  ScriptedHttpServer server;
  server.enqueue(response);
  Client client(server);
  // The request column picks a login, the plain GET or the mapped POST.
  const auto record = request == u"login"_s      ? client.login()
                      : request == plainGet.path ? client.send(plainGet)
                                                 : client.send(mappedPost);
  QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 20000);

  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, expected);
  // None of these failures touches the session token.
  QCOMPARE(client.session.token, earlierToken);
}

void TestHostileServer::trickleMeetsTheDeadline_data() {
  QTest::addColumn<QString>("request");
  QTest::addColumn<int>("bytes");         // body length, one byte each 40 ms
  QTest::addColumn<bool>("cut");          // whether the deadline ends it
  QTest::addColumn<QString>("expected");  // empty for a success

  // 1 byte per 40 ms is steady progress against a 5 s no-progress timeout;
  // only the 1.5 s deadline can end a reply of 200 bytes.
  QTest::newRow("login, trickled") << u"login"_s << 200 << true << Messages::connectionTimedOut;
  QTest::newRow("plain, trickled") << u"plain"_s << 200 << true << plainGet.failureText;
  // Eight bytes at one per 40 ms take about 320 ms, well inside the 1.5 s deadline, so the request
  // succeeds and the whole body is sent.
  QTest::newRow("plain, slow but within the deadline") << u"plain"_s << 8 << false << QString();
  // The raw row expects no text; it checks the reply's flags instead.
  QTest::newRow("raw, trickled") << u"raw"_s << 200 << true << QString();
}

void TestHostileServer::trickleMeetsTheDeadline() {
  QFETCH(QString, request);
  QFETCH(int, bytes);
  QFETCH(bool, cut);
  QFETCH(QString, expected);

  ScriptedHttpServer server;
  // The login body is built to the exact length. The opening is 15 characters and the closing
  // quote and brace are 2, so 200 bytes become 15 + 183 + 2.
  const QByteArray body = request == u"login"_s
                              ? R"({"jwt_token":"t)" + QByteArray(bytes - 17, 'k') + "\"}"
                              : jsonOfSize(bytes);
  QCOMPARE(body.size(), bytes);
  server.enqueue(Response::trickle(body, 40));
  // At one byte per 40 ms, 200 bytes would take 8 s. Only about 37 of them fit in the 1.5 s
  // deadline, and the 5 s no-progress timeout never fires.
  Client client(server, 5000, 1500);

  if (request == u"raw"_s) {
    const RawReply raw = client.exchange(ReplyLimits::maxJsonReplyBytes);
    QVERIFY(raw.transportFailed());
    // The deadline reports a timeout, not an oversized reply.
    QVERIFY(raw.timedOut);
    QVERIFY(!raw.tooLarge);
    QVERIFY(raw.body.isEmpty());
  } else {
    const auto record = request == u"login"_s ? client.login() : client.send(plainGet);
    QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 20000);
    // A row expects success exactly when its expected text is empty.
    QCOMPARE(record->result.ok, expected.isEmpty());
    QCOMPARE(record->result.error, expected);
    QCOMPARE(client.session.token, earlierToken);
  }
  // Cut by the deadline while the server was still sending.
  QCOMPARE(server.streamedBytes() < bytes, cut);
}

void TestHostileServer::implausibleLoginTokens_data() {
  QTest::addColumn<QJsonValue>("token");
  QTest::addColumn<bool>("accepted");

  // A JWT-shaped token with the characters -, _, ~, +, / and = is accepted as it stands.
  QTest::newRow("jwt") << QJsonValue(u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-_~+/="_s) << true;
  // maxTokenLength characters are accepted and one more is refused.
  QTest::newRow("longest") << QJsonValue(QString(ApiClient::maxTokenLength, u'a')) << true;
  QTest::newRow("empty") << QJsonValue(QString()) << false;
  QTest::newRow("one too long") << QJsonValue(QString(ApiClient::maxTokenLength + 1, u'a'))
                                << false;
  QTest::newRow("megabyte") << QJsonValue(QString(1 << 20, u'a')) << false;
  // A CR LF inside the token would start a new header line once the token is sent in
  // Authorization.
  QTest::newRow("header injection") << QJsonValue(u"tok\r\nX-Admin: yes"_s) << false;
  QTest::newRow("space") << QJsonValue(u"Bearer tok"_s) << false;
  QTest::newRow("greek") << QJsonValue(u"τοκεν"_s) << false;
  // The token ends in a NUL character.
  QTest::newRow("nul") << QJsonValue(QString(u"tok"_s + QChar(0))) << false;
}

void TestHostileServer::implausibleLoginTokens() {
  QFETCH(QJsonValue, token);
  QFETCH(bool, accepted);

  ScriptedHttpServer server;
  // The login reply also carries an office and a role; only the token varies between rows.
  server.enqueue(Response::json(
      200,
      QJsonObject{{u"jwt_token"_s, token}, {u"office"_s, u"Χαλάνδρι"_s}, {u"role"_s, u"user"_s}}));
  // Followed by a request that would carry the token.
  server.setFallback(Response::json(200, QJsonObject{{u"data"_s, 1}}));
  Client client(server);
  const auto login = client.login();
  QTRY_COMPARE_WITH_TIMEOUT(login->calls, 1, 15000);

  QCOMPARE(login->result.ok, accepted);
  if (!accepted) {
    QCOMPARE(login->result.error, Messages::loginUnknown);
    QCOMPARE(client.session.token, earlierToken);
    return;
  }
  // An accepted token is stored unchanged.
  QCOMPARE(client.session.token, token.toString());
  const auto record = client.send(plainGet);
  QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 15000);
  QVERIFY2(record->result.ok, qPrintable(record->result.error));
  // The last request the server saw is the plain GET, and it carries the token as a Bearer
  // credential.
  QCOMPARE(server.requests().last().header("Authorization"), "Bearer " + token.toString().toUtf8());
}

QTEST_GUILESS_MAIN(TestHostileServer)
#include "test_hostile_server.moc"

/*
 * Tests ReportTrackingClient::doLogin over QtTransport against three kinds of peer: a scripted
 * HTTP server, a network manager that fails every request with canned errors, and a reference
 * server with real accounts. Each test builds an ApiClient on a transport, starts a login through
 * the Login helper, and waits for the CallbackRecord to report one call. The test then checks the
 * ApiResult, and on failure checks that the session still equals earlierSession(). The rows cover
 * how server descriptions and transport errors map onto Messages and table texts, the no-network
 * probe, context lifetime, throttling, and that passwords and tokens never reach diagnostic
 * output.
 */
#include "core/services/error_codes.h"
#include "core/services/report_tracking_client.h"
#include "network/qt_transport.h"

#include "support/api_test_support.h"
#include "support/canned_failure_manager.h"
#include "support/reference_server.h"
#include "support/scripted_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Response = ScriptedHttpServer::Response;

// Registering the type lets Response be a data-table column read with QFETCH.
Q_DECLARE_METATYPE(ScriptedHttpServer::Response)

namespace {

// Client texts that the rows pair with the server's English descriptions; the reference-server and
// throttling tests expect them too.
const QString wrongCredentials = u"Λάθος όνομα ή κωδικός χρήστη"_s;
const QString tooManyFailures =
    u"Πολλές αποτυχημένες προσπάθειες σύνδεσης. Δοκιμάστε ξανά σε λίγο."_s;
// Mixes non-ASCII letters, a space, a hyphen and "!", so the request body and the secret scan both
// see characters that need care.
const QString password = u"Σωστός-κωδικός 7!"_s;

// A session as a failed login must leave it.
GlobalVars earlierSession() {
  // Name, office and token are all non-empty and distinct, so any write by a failed login shows up
  // in compareSessions; isLoggedIn and isAdmin keep their defaults.
  GlobalVars session;
  session.loggedUserName = u"earlier"_s;
  session.loggedUserOffice = u"Αγρίνιο"_s;
  session.token = u"earlier-token"_s;
  return session;
}

// A mismatch returns from this helper only, but QtTest has already marked the test as failed.
void compareSessions(const GlobalVars &actual, const GlobalVars &expected) {
  QCOMPARE(actual.token, expected.token);
  QCOMPARE(actual.loggedUserName, expected.loggedUserName);
  QCOMPARE(actual.loggedUserOffice, expected.loggedUserOffice);
  QCOMPARE(actual.isLoggedIn, expected.isLoggedIn);
  QCOMPARE(actual.isAdmin, expected.isAdmin);
}

// Collects every diagnostic message while it lives.
class MessageCapture {
 public:
  // The list is static because a message handler is a plain function, so a new capture clears
  // whatever an earlier one gathered; only one capture should be alive at a time.
  MessageCapture() {
    s_messages.clear();
    m_previous = qInstallMessageHandler(&MessageCapture::handle);
  }
  // Restoring the previous handler hands messages back to QtTest, including its ignoreMessage
  // checks.
  ~MessageCapture() { qInstallMessageHandler(m_previous); }
  MessageCapture(const MessageCapture &) = delete;
  MessageCapture &operator=(const MessageCapture &) = delete;

  const QStringList &messages() const { return s_messages; }

 private:
  // The type and context are dropped, and the message is not passed on to the previous handler, so
  // nothing reaches test output while a capture lives.
  static void handle(QtMsgType, const QMessageLogContext &, const QString &message) {
    s_messages.append(message);
  }
  static inline QStringList s_messages;
  QtMessageHandler m_previous = nullptr;
};

// One login through `client`, waited for.
struct Login {
  // The login starts in the constructor. The context is a member, so destroying a Login destroys
  // the context. The record is shared, so a copy of it outlives the Login.
  Login(ReportTrackingClient &client, GlobalVars &session, const QString &user,
        const QString &secret)
      : record(std::make_shared<CallbackRecord>()) {
    client.doLogin(session, user, secret, &context, recordInto(record));
  }
  QObject context;
  std::shared_ptr<CallbackRecord> record;
};

}  // namespace

class TestLogin : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();

  void successStoresTokenAndReturnsReply();
  void requestIsSentAsTyped();
  void failingReplies_data();
  void failingReplies();
  void transportTroubles_data();
  void transportTroubles();
  void transportTexts_data();
  void transportTexts();
  void noNetworkSendsNothing();
  void nothingHappensAfterContextDies();

  void referenceServer_data();
  void referenceServer();

  void repeatedFailuresRefusedInGreek();
  void secretsNeverReachDiagnosticOutput();

 private:
  std::unique_ptr<ReferenceServer> m_reference;
};

void TestLogin::initTestCase() {
  m_reference = std::make_unique<ReferenceServer>();
  QVERIFY2(
      m_reference->addUser(u"maria"_s, password, u"Μαρία"_s, u"Παππά"_s, u"Χαλάνδρι"_s, u"user"_s),
      qPrintable(m_reference->errorString()));
  // Adding a user after start shows that accounts can be added to a running server.
  QVERIFY2(m_reference->start(), qPrintable(m_reference->errorString()));
  // Also while it runs.
  QVERIFY2(m_reference->addUser(u"nikos"_s, u"άλλος κωδικός"_s, u"Νίκος"_s, u"Λέκκας"_s,
                                u"Αγρίνιο"_s, u"admin"_s),
           qPrintable(m_reference->errorString()));
}

void TestLogin::successStoresTokenAndReturnsReply() {
  ScriptedHttpServer server;
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  ApiClient api(&transport, testSettings(server.address()));
  ReportTrackingClient client(api);
  const QJsonObject reply{
      {u"jwt_token"_s, u"tok-9f8e"_s}, {u"office"_s, u"Χαλάνδρι"_s}, {u"role"_s, u"admin"_s}};
  server.enqueue(Response::json(200, reply));

  GlobalVars session = earlierSession();
  Login login(client, session, u"maria"_s, password);
  // Zero calls right after doLogin shows the callback is never run synchronously.
  QCOMPARE(login.record->calls, 0);
  QTRY_COMPARE(login.record->calls, 1);

  QVERIFY2(login.record->result.ok, qPrintable(login.record->result.error));
  // On success the whole reply object is returned as the value.
  QCOMPARE(login.record->result.value, QJsonValue(reply));
  // Only the token: the login screen stores name, office and role itself.
  GlobalVars expected = earlierSession();
  expected.token = u"tok-9f8e"_s;
  compareSessions(session, expected);
}

void TestLogin::requestIsSentAsTyped() {
  ScriptedHttpServer server;
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  ApiClient api(&transport, testSettings(server.address()));
  ReportTrackingClient client(api);
  server.enqueue(Response::json(200, QJsonObject{{u"jwt_token"_s, u"t"_s}}));

  GlobalVars session = earlierSession();  // holds a token, which a login must not send
  // Leading and trailing spaces and embedded double quotes check that nothing is trimmed and that
  // quotes are escaped in the JSON body.
  Login login(client, session, u"  maria "_s, u"κωδ \"1\""_s);
  QTRY_COMPARE(login.record->calls, 1);

  QCOMPARE(server.requests().size(), 1);
  const ScriptedHttpServer::Request &sent = server.requests().first();
  QCOMPARE(sent.method, QByteArray("POST"));
  QCOMPARE(sent.path, QByteArray("/api/auth/login"));
  QCOMPARE(sent.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
  // The earlier session's token must not turn into an Authorization header on the login request.
  QVERIFY(!sent.hasHeader("Authorization"));
  // Compact JSON, username before password, with each quote sent as a backslash and a quote; the
  // triple backslashes in the C++ literal produce exactly that.
  QCOMPARE(sent.body, u"{\"username\":\"  maria \",\"password\":\"κωδ \\\"1\\\"\"}"_s.toUtf8());
}

void TestLogin::failingReplies_data() {
  QTest::addColumn<Response>("response");
  QTest::addColumn<QString>("expected");

  // Builds an error body of the form {"description": text} with the given status.
  const auto described = [](int status, const QString &text) {
    return Response::json(status, QJsonObject{{u"description"_s, text}});
  };
  QTest::newRow("wrong password") << described(401, u"wrong username or password."_s)
                                  << wrongCredentials;
  QTest::newRow("throttled") << described(429,
                                          u"too many failed login attempts; try again later."_s)
                             << tooManyFailures;
  QTest::newRow("server busy") << described(503, u"server busy; try again shortly."_s)
                               << u"Ο διακομιστής είναι απασχολημένος. Δοκιμάστε ξανά σε λίγο."_s;
  // Any description known to errorDescription maps to its table text, not only the login ones; the
  // row expects the value inside the returned optional.
  QTest::newRow("other table row") << described(403, u"action allowed only for admin"_s)
                                   << *errorDescription(u"action allowed only for admin"_s);
  // The match is exact: a change of letter case or a missing full stop falls through to
  // loginUnknown.
  QTest::newRow("case differs") << described(401, u"Wrong username or password."_s)
                                << Messages::loginUnknown;
  QTest::newRow("no full stop") << described(401, u"wrong username or password"_s)
                                << Messages::loginUnknown;
  QTest::newRow("unknown text") << described(500, u"database is locked"_s)
                                << Messages::loginUnknown;
  // A description equal to the browser error text maps to serverUnreachable, the same as that text
  // from the transport.
  QTest::newRow("server says XMLHttpRequest error.")
      << described(502, u"XMLHttpRequest error."_s) << Messages::serverUnreachable;
  // The refusal and timeout texts are found anywhere inside the description, here between "x: "
  // and " y".
  QTest::newRow("description holds the refusal text")
      << described(500, u"x: The remote computer refused the network connection. y"_s)
      << Messages::connectionRefused;
  QTest::newRow("description holds the timeout text")
      << described(500, u"The semaphore timeout period has expired."_s)
      << Messages::connectionTimedOut;
  // Bodies that are not JSON, are empty, lack a description or have a non-text one all fall
  // through to loginUnknown.
  QTest::newRow("error body not JSON")
      << Response::text(500, "<html>Internal Server Error</html>") << Messages::loginUnknown;
  QTest::newRow("error body empty") << Response::text(401, {}) << Messages::loginUnknown;
  QTest::newRow("no description") << Response::json(400, QJsonObject{{u"code"_s, u"error"_s}})
                                  << Messages::loginUnknown;
  QTest::newRow("description not text")
      << Response::json(400, QJsonObject{{u"description"_s, 401}}) << Messages::loginUnknown;
  // Only status 200 counts as success, and only with a JSON object whose jwt_token is a string;
  // each row below breaks one of these conditions.
  QTest::newRow("201 is not 200") << Response::json(201, QJsonObject{{u"jwt_token"_s, u"t"_s}})
                                  << Messages::loginUnknown;
  QTest::newRow("200 not JSON") << Response::text(200, "welcome") << Messages::loginUnknown;
  QTest::newRow("200 without jwt_token")
      << Response::json(200, QJsonObject{{u"office"_s, u"Χαλάνδρι"_s}, {u"role"_s, u"user"_s}})
      << Messages::loginUnknown;
  QTest::newRow("200, jwt_token a number")
      << Response::json(200, QJsonObject{{u"jwt_token"_s, 12345}}) << Messages::loginUnknown;
  QTest::newRow("200, jwt_token null")
      << Response::json(200, QJsonObject{{u"jwt_token"_s, QJsonValue::Null}})
      << Messages::loginUnknown;
  QTest::newRow("200, a list") << Response::json(200,
                                                 QJsonArray{QJsonObject{{u"jwt_token"_s, u"t"_s}}})
                               << Messages::loginUnknown;
}

void TestLogin::failingReplies() {
  QFETCH(Response, response);
  QFETCH(QString, expected);

  ScriptedHttpServer server;
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  ApiClient api(&transport, testSettings(server.address()));
  ReportTrackingClient client(api);
  server.enqueue(response);

  GlobalVars session = earlierSession();
  // The capture starts before the login so that its warning lands in the list.
  MessageCapture capture;
  Login login(client, session, u"maria"_s, password);
  QTRY_COMPARE(login.record->calls, 1);

  QVERIFY(!login.record->result.ok);
  QCOMPARE(login.record->result.error, expected);
  compareSessions(session, earlierSession());
  // Only the fall-through case writes its failure text out.
  const bool logged =
      std::any_of(capture.messages().begin(), capture.messages().end(),
                  [](const QString &m) { return m.startsWith(u"Login failed:"_s); });
  QCOMPARE(logged, expected == Messages::loginUnknown);
}

void TestLogin::transportTroubles_data() {
  QTest::addColumn<QString>("trouble");
  QTest::addColumn<QString>("expected");

  QTest::newRow("refused") << u"refused"_s << Messages::connectionRefused;
  QTest::newRow("never answers") << u"never answers"_s << Messages::connectionTimedOut;
  QTest::newRow("closes without reply") << u"closes"_s << Messages::loginUnknown;
}

void TestLogin::transportTroubles() {
  QFETCH(QString, trouble);
  QFETCH(QString, expected);

  ScriptedHttpServer server;
  // Only the refused row aims at an address that refuses connections; the other rows use the
  // scripted server with a fallback response, since nothing is enqueued.
  const QString address =
      trouble == u"refused"_s ? ScriptedHttpServer::refusingAddress() : server.address();
  server.setFallback(trouble == u"never answers"_s ? Response::neverAnswer()
                                                   : Response::closeWithoutReply());
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  ApiClient api(&transport, testSettings(address, 300));
  ReportTrackingClient client(api);

  GlobalVars session = earlierSession();
  Login login(client, session, u"maria"_s, password);
  QTRY_COMPARE_WITH_TIMEOUT(login.record->calls, 1, 15000);

  QCOMPARE(login.record->result.error, expected);
  compareSessions(session, earlierSession());
}

void TestLogin::transportTexts_data() {
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");

  using E = QNetworkReply;
  // Rows that should be decided by the text alone use UnknownNetworkError as their error kind.
  const int other = E::UnknownNetworkError;
  QTest::newRow("XMLHttpRequest error.")
      << other << u"XMLHttpRequest error."_s << Messages::serverUnreachable;
  // Text matches come before the error kind: the browser error text and a table key win over
  // ConnectionRefusedError.
  QTest::newRow("XMLHttpRequest error. beats the refused kind")
      << int(E::ConnectionRefusedError) << u"XMLHttpRequest error."_s
      << Messages::serverUnreachable;
  QTest::newRow("table key beats the refused kind")
      << int(E::ConnectionRefusedError) << u"wrong username or password."_s << wrongCredentials;
  QTest::newRow("Windows refusal text")
      << other
      << u"SocketException: The remote computer refused the network connection.\r\n (OS Error, "
         "errno = 1225)"_s
      << Messages::connectionRefused;
  QTest::newRow("refused kind") << int(E::ConnectionRefusedError) << u"Connection refused"_s
                                << Messages::connectionRefused;
  QTest::newRow("Windows timeout text")
      << other << u"SocketException: The semaphore timeout period has expired. (errno = 121)"_s
      << Messages::connectionTimedOut;
  QTest::newRow("timeout kind") << int(E::TimeoutError) << u"Socket operation timed out"_s
                                << Messages::connectionTimedOut;
  // The refusal text is checked before the timeout kind.
  QTest::newRow("refusal beats timeout")
      << int(E::TimeoutError) << u"The remote computer refused the network connection."_s
      << Messages::connectionRefused;
  // Error kinds other than refusal and timeout fall through to loginUnknown.
  QTest::newRow("host not found") << int(E::HostNotFoundError) << u"Host x not found"_s
                                  << Messages::loginUnknown;
  QTest::newRow("reset") << int(E::RemoteHostClosedError) << u"Connection closed"_s
                         << Messages::loginUnknown;
}

void TestLogin::transportTexts() {
  QFETCH(int, error);
  QFETCH(QString, text);
  QFETCH(QString, expected);

  // The manager answers with the row's error kind and text, and counts the requests it receives,
  // so the test can check that exactly one request was made.
  CannedFailureManager manager(static_cast<QNetworkReply::NetworkError>(error), text);
  QtTransport transport(&manager);
  ApiClient api(&transport, testSettings(u"127.0.0.1:9"_s));
  ReportTrackingClient client(api);
  GlobalVars session = earlierSession();
  Login login(client, session, u"maria"_s, password);
  QTRY_COMPARE(login.record->calls, 1);

  QCOMPARE(manager.requestCount(), 1);
  QCOMPARE(login.record->result.error, expected);
  compareSessions(session, earlierSession());
}

void TestLogin::noNetworkSendsNothing() {
  ScriptedHttpServer server;
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  AppSettings settings = testSettings(server.address());
  // An unresolvable probe host makes the connectivity check fail, so the login reports noNetwork
  // and the server receives nothing.
  settings.connectivityProbeHost = unresolvableHost;
  ApiClient api(&transport, settings);
  ReportTrackingClient client(api);

  GlobalVars session = earlierSession();
  Login login(client, session, u"maria"_s, password);
  QTRY_COMPARE_WITH_TIMEOUT(login.record->calls, 1, 15000);

  QCOMPARE(login.record->result.error, Messages::noNetwork);
  QVERIFY(server.requests().isEmpty());
  compareSessions(session, earlierSession());

  // The "not yet" start value tells a missing callback apart from one that received nullopt.
  std::optional<QString> checked = u"not yet"_s;
  QObject context;
  // The callback receives nullopt when connected, or the failure message; here the expected value
  // is noNetwork.
  client.checkInternetConnection(&context, [&](std::optional<QString> e) { checked = e; });
  QTRY_COMPARE_WITH_TIMEOUT(checked, std::optional<QString>(Messages::noNetwork), 15000);
}

void TestLogin::nothingHappensAfterContextDies() {
  ScriptedHttpServer server;
  // A request that is never answered stays open, so the context can die while the reply is
  // pending.
  server.setFallback(Response::neverAnswer());
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  // The tracker counts replies from this manager that finished and that were deleted.
  const ReplyTracker replies(manager);
  ApiClient api(&transport, testSettings(server.address()));
  ReportTrackingClient client(api);

  GlobalVars session = earlierSession();
  auto login = std::make_unique<Login>(client, session, u"maria"_s, password);
  // The record is copied before the Login goes away so that the test can still read it afterwards.
  const std::shared_ptr<CallbackRecord> record = login->record;
  // Waiting for the server to receive the request ensures the context dies mid-flight, not before
  // sending.
  QTRY_COMPARE(server.requests().size(), 1);
  login.reset();  // the context goes with it
  // The held request is answered with a token after the context is gone; answerHeld reports
  // whether a request was being held.
  QVERIFY(server.answerHeld(Response::json(200, QJsonObject{{u"jwt_token"_s, u"late"_s}})));
  // The reply still finishes and is deleted, but no callback runs and the late token never reaches
  // the session.
  QTRY_COMPARE(replies.finishedCount(), 1);
  QTRY_VERIFY(replies.allDeleted());

  QCOMPARE(record->calls, 0);
  compareSessions(session, earlierSession());
}

void TestLogin::referenceServer_data() {
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("secret");
  QTest::addColumn<QString>("error");  // empty for a success
  QTest::addColumn<QString>("office");
  QTest::addColumn<QString>("role");

  QTest::newRow("user") << u"maria"_s << password << QString() << u"Χαλάνδρι"_s << u"user"_s;
  QTest::newRow("admin") << u"nikos"_s << u"άλλος κωδικός"_s << QString() << u"Αγρίνιο"_s
                         << u"admin"_s;
  // This password differs from the right one only in the case of its first letter, so the check is
  // case-sensitive.
  QTest::newRow("wrong password") << u"maria"_s << u"σωστός-κωδικός 7!"_s << wrongCredentials
                                  << QString() << QString();
  QTest::newRow("unknown user") << u"kanenas"_s << password << wrongCredentials << QString()
                                << QString();
  // Sent as typed: the server knows no user called " maria ".
  QTest::newRow("spaces around the name")
      << u" maria "_s << password << wrongCredentials << QString() << QString();
  // Empty name and password get the ordinary wrong-credentials text.
  QTest::newRow("empty fields") << QString() << QString() << wrongCredentials << QString()
                                << QString();
}

void TestLogin::referenceServer() {
  QFETCH(QString, user);
  QFETCH(QString, secret);
  QFETCH(QString, error);
  QFETCH(QString, office);
  QFETCH(QString, role);

  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  ApiClient api(&transport, testSettings(m_reference->address()));
  ReportTrackingClient client(api);
  GlobalVars session = earlierSession();
  Login login(client, session, user, secret);
  QTRY_COMPARE_WITH_TIMEOUT(login.record->calls, 1, 15000);

  const ApiResult &result = login.record->result;
  // An empty expected error marks a success row.
  if (!error.isEmpty()) {
    QVERIFY(!result.ok);
    QCOMPARE(result.error, error);
    compareSessions(session, earlierSession());
    return;
  }
  QVERIFY2(result.ok, qPrintable(result.error));
  const QJsonObject reply = result.value.toObject();
  QCOMPARE(reply.value(u"office"_s).toString(), office);
  QCOMPARE(reply.value(u"role"_s).toString(), role);
  const QString token = reply.value(u"jwt_token"_s).toString();
  QVERIFY(!token.isEmpty());
  // On success only the token is written; the user name stays from the earlier session.
  QCOMPARE(session.token, token);
  QCOMPARE(session.loggedUserName, earlierSession().loggedUserName);
}

void TestLogin::repeatedFailuresRefusedInGreek() {
  // An account of its own, so that its failures hold back no other test.
  QVERIFY(m_reference->addUser(u"eleni"_s, u"σωστός"_s, u"Ελένη"_s, u"Μαρκου"_s, u"Πάτρα"_s,
                               u"user"_s));
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  ApiClient api(&transport, testSettings(m_reference->address()));
  ReportTrackingClient client(api);
  QStringList errors;
  // Six wrong logins in a row, each with a different wrong password: the first five get
  // wrongCredentials and the sixth is throttled.
  for (int attempt = 0; attempt < 6; ++attempt) {
    GlobalVars session = earlierSession();
    Login login(client, session, u"eleni"_s, u"λάθος"_s + QString::number(attempt));
    QTRY_COMPARE_WITH_TIMEOUT(login.record->calls, 1, 15000);
    QVERIFY(!login.record->result.ok);
    errors << login.record->result.error;
    compareSessions(session, earlierSession());
  }
  // The server allows a few typing mistakes, then asks the user to wait.
  QCOMPARE(errors, QStringList(5, wrongCredentials) << tooManyFailures);
}

// Runs six logins through failure and success paths, each carrying a password, and checks that no
// captured message contains either password or either token.
void TestLogin::secretsNeverReachDiagnosticOutput() {
  const QString secret = u"Μυστικό-pa55"_s;
  const QString scriptedToken = u"scripted-token-8c1d"_s;

  ScriptedHttpServer closing;
  closing.setFallback(Response::closeWithoutReply());
  ScriptedHttpServer scripted;
  // The three queued responses are used in order by the three scripted logins: an HTML 500, a 200
  // without a token, and a 200 with the token.
  scripted.enqueue(Response::text(500, "<html>error</html>"));
  scripted.enqueue(Response::json(200, QJsonObject{{u"office"_s, u"x"_s}}));
  scripted.enqueue(Response::json(200, QJsonObject{{u"jwt_token"_s, scriptedToken}}));
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  // All three clients share one transport and differ only in the server address.
  ApiClient closingApi(&transport, testSettings(closing.address()));
  ApiClient scriptedApi(&transport, testSettings(scripted.address()));
  ApiClient referenceApi(&transport, testSettings(m_reference->address()));
  ReportTrackingClient closingClient(closingApi);
  ReportTrackingClient scriptedClient(scriptedApi);
  ReportTrackingClient referenceClient(referenceApi);
  // One session for all logins: the scripted success sets its token, and the reference success
  // replaces it.
  GlobalVars session;

  MessageCapture capture;
  QList<ApiResult> results;
  const auto runLogin = [&](ReportTrackingClient &client, const QString &pass) {
    Login login(client, session, u"maria"_s, pass);
    QTRY_COMPARE_WITH_TIMEOUT(login.record->calls, 1, 15000);
    results.append(login.record->result);
  };
  runLogin(closingClient, secret);
  runLogin(scriptedClient, secret);
  runLogin(scriptedClient, secret);
  runLogin(scriptedClient, secret);
  QCOMPARE(session.token, scriptedToken);
  // The wrong secret against the reference server gives wrongCredentials, which is not logged; the
  // right password then succeeds.
  runLogin(referenceClient, secret);
  runLogin(referenceClient, password);
  const QString referenceToken = session.token;
  QCOMPARE(results.size(), 6);
  QCOMPARE(results[0].error, Messages::loginUnknown);
  QCOMPARE(results[1].error, Messages::loginUnknown);
  QCOMPARE(results[2].error, Messages::loginUnknown);
  QVERIFY(results[3].ok);
  QCOMPARE(results[4].error, wrongCredentials);
  QVERIFY(results[5].ok);
  QVERIFY(!referenceToken.isEmpty() && referenceToken != scriptedToken);

  // The capture works: the three unknown failures were written out.
  QVERIFY(capture.messages().size() >= 3);
  for (const QString &message : capture.messages()) {
    QVERIFY2(!message.contains(secret), qPrintable(message));
    QVERIFY2(!message.contains(password), qPrintable(message));
    QVERIFY2(!message.contains(scriptedToken), qPrintable(message));
    QVERIFY2(!message.contains(referenceToken), qPrintable(message));
  }
}

QTEST_GUILESS_MAIN(TestLogin)
#include "test_login.moc"

#include "core/services/api_client.h"
#include "network/qt_transport.h"
#include "core/services/error_codes.h"

#include "support/api_test_support.h"
#include "support/canned_failure_manager.h"
#include "support/scripted_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(RequestSpec)
Q_DECLARE_METATYPE(RequestBody)

using namespace Qt::StringLiterals;
using Response = ScriptedHttpServer::Response;

namespace {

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
const RequestSpec mappedPost{"POST", u"/api/auth/register"_s, RequestPattern::Mapped, 201,
                             {},     u"Άγνωστο σφάλμα 012"_s};
const RequestSpec mappedGet{"GET",
                            u"/api/corvane/get/daily_tracking_all"_s,
                            RequestPattern::Mapped,
                            200,
                            {},
                            u"Άγνωστο σφάλμα 015"_s};

GlobalVars loggedInSession() {
  GlobalVars session;
  session.token = u"token-1234"_s;
  return session;
}

// A client talking to a scripted server, with a live context and a session
// that holds a token.
struct Harness {
  explicit Harness(int timeoutMs = 10000)
      : api(&transport, testSettings(server.address(), timeoutMs)) {}

  std::shared_ptr<CallbackRecord> send(const RequestSpec &spec, const RequestBody &body = {}) {
    auto record = std::make_shared<CallbackRecord>();
    api.send(spec, session, body, &context, recordInto(record));
    return record;
  }

  ScriptedHttpServer server;
  QNetworkAccessManager manager;
  QtTransport transport{&manager};
  ApiClient api;
  QObject context;
  GlobalVars session = loggedInSession();
};

enum class Trouble { Refused, NeverAnswers, ClosesWithoutReply };

// Sets up `harness` so that its next request meets `trouble`; returns the
// client to use.
ApiClient *clientMeeting(Trouble trouble, Harness &harness, std::unique_ptr<ApiClient> &refusing) {
  switch (trouble) {
    case Trouble::Refused:
      refusing = std::make_unique<ApiClient>(&harness.transport,
                                             testSettings(ScriptedHttpServer::refusingAddress()));
      return refusing.get();
    case Trouble::NeverAnswers:
      harness.server.setFallback(Response::neverAnswer());
      return &harness.api;
    case Trouble::ClosesWithoutReply:
      // Qt sends a request again when the connection closes before any reply,
      // so every attempt must meet the same end.
      harness.server.setFallback(Response::closeWithoutReply());
      return &harness.api;
  }
  return nullptr;
}

}  // namespace

class TestApiClient : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void urlJoinsSchemeServerAddressAndPath();
  void headerSets();
  void requestBodies();
  void decodeJson_data();
  void decodeJson();

  void exchangeReportsWhatHappened_data();
  void exchangeReportsWhatHappened();

  void plainWrongStatusGivesStatusText_data();
  void plainWrongStatusGivesStatusText();
  void successReturnsDecodedReply_data();
  void successReturnsDecodedReply();
  void successBodyNotJsonGivesFailureText_data();
  void successBodyNotJsonGivesFailureText();
  void mappedWrongStatus_data();
  void mappedWrongStatus();
  void transportFailureGivesFailureText_data();
  void transportFailureGivesFailureText();
  void transportTexts_data();
  void transportTexts();

  void plausibleTokens_data();
  void plausibleTokens();
  void loggableServerText_data();
  void loggableServerText();
  void noTokenFailsAndSendsNothing_data();
  void noTokenFailsAndSendsNothing();
  void invalidBodyFailsAndSendsNothing();
  void noNetworkSendsNothing_data();
  void noNetworkSendsNothing();
  void requestIsSentExactly_data();
  void requestIsSentExactly();

  void callbackSkippedWhenContextDiesDuringExchange();
  void nothingSentWhenContextDiesDuringCheck();
};

void TestApiClient::urlJoinsSchemeServerAddressAndPath() {
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  const ApiClient api(&transport, testSettings(u"10.0.0.7:5000"_s));
  QCOMPARE(api.urlFor(u"/api/auth/login"_s), QUrl(u"http://10.0.0.7:5000/api/auth/login"_s));
  QCOMPARE(api.urlFor(u"/api/auth/login"_s).toString(), u"http://10.0.0.7:5000/api/auth/login"_s);
}

void TestApiClient::headerSets() {
  using Headers = QList<QPair<QByteArray, QByteArray>>;
  QCOMPARE(ApiClient::loginHeaders(),
           (Headers{{"Content-Type", "application/json; charset=UTF-8"}}));
  QCOMPARE(ApiClient::authorisedHeaders(u"abc.def"_s),
           (Headers{{"Content-Type", "application/json; charset=UTF-8"},
                    {"Authorization", "Bearer abc.def"}}));
}

void TestApiClient::requestBodies() {
  const RequestBody none;
  QVERIFY(none.isNone());
  QVERIFY(none.isValid());
  QVERIFY(none.json().isEmpty());

  QVERIFY(!RequestBody::invalid().isValid());
  QVERIFY(!RequestBody::invalid().isNone());

  // Keys stay in the order given; texts are escaped and written as UTF-8.
  const RequestBody ordered = RequestBody::fields({{u"username"_s, u" Γιάννης \"Κ\""_s},
                                                   {u"password"_s, u"p\\w"_s},
                                                   {u"confirm"_s, 1},
                                                   {u"notes"_s, QJsonValue::Null},
                                                   {u"rows"_s, QJsonArray{QJsonObject{}}}});
  QVERIFY(!ordered.isNone());
  QCOMPARE(ordered.json(),
           u"{\"username\":\" Γιάννης \\\"Κ\\\"\",\"password\":\"p\\\\w\","
           "\"confirm\":1,\"notes\":null,\"rows\":[{}]}"_s.toUtf8());
  QCOMPARE(RequestBody::fields({}).json(), QByteArray("{}"));

  const RequestBody rows(QJsonObject{{u"rows"_s, QJsonArray{}}});
  QCOMPARE(rows.json(), QByteArray(R"({"rows":[]})"));
}

void TestApiClient::decodeJson_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("isJson");
  QTest::addColumn<QJsonValue>("value");

  QTest::newRow("object") << QByteArray(R"({"code":"success","data":[]})") << true
                          << QJsonValue(
                                 QJsonObject{{u"code"_s, u"success"_s}, {u"data"_s, QJsonArray{}}});
  QTest::newRow("array") << QByteArray("[1,2]") << true << QJsonValue(QJsonArray{1, 2});
  QTest::newRow("number") << QByteArray(" 42 ") << true << QJsonValue(42);
  QTest::newRow("text") << QByteArray(R"("ok")") << true << QJsonValue(u"ok"_s);
  QTest::newRow("null") << QByteArray("null") << true << QJsonValue(QJsonValue::Null);
  QTest::newRow("greek") << u"{\"office\":\"Γραφείο Κτηματογράφησης\"}"_s.toUtf8() << true
                         << QJsonValue(QJsonObject{{u"office"_s, u"Γραφείο Κτηματογράφησης"_s}});
  QTest::newRow("empty") << QByteArray() << false << QJsonValue();
  QTest::newRow("blank") << QByteArray("  \n") << false << QJsonValue();
  QTest::newRow("html") << QByteArray("<html>Bad gateway</html>") << false << QJsonValue();
  QTest::newRow("cut") << QByteArray(R"({"code":)") << false << QJsonValue();
  QTest::newRow("two values") << QByteArray("1,2") << false << QJsonValue();
  QTest::newRow("trailing") << QByteArray("{} {}") << false << QJsonValue();
  QTest::newRow("bracket trick") << QByteArray("1],[2") << false << QJsonValue();
  QTest::newRow("bad utf-8") << QByteArray("\"\xff\xfe\"") << false << QJsonValue();
}

void TestApiClient::decodeJson() {
  QFETCH(QByteArray, body);
  QFETCH(bool, isJson);
  QFETCH(QJsonValue, value);

  QString reason;
  const std::optional<QJsonValue> decoded = ApiClient::decodeJson(body, &reason);
  QCOMPARE(decoded.has_value(), isJson);
  if (isJson) {
    QCOMPARE(*decoded, value);
  } else {
    QVERIFY(!reason.isEmpty());
  }
}

void TestApiClient::exchangeReportsWhatHappened_data() {
  QTest::addColumn<int>("kind");  // -1..-3: a Trouble; else the status the server sends
  QTest::addColumn<bool>("errorText");  // whether the transport gives a text of its own
  QTest::addColumn<bool>("transportFailed");
  QTest::addColumn<bool>("refused");
  QTest::addColumn<bool>("timedOut");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");

  QTest::newRow("ok") << 200 << false << false << false << false << 200
                      << QByteArray("{\"a\":1}");
  QTest::newRow("not found keeps its body") << 404 << true << false << false << false << 404
                                            << QByteArray("{\"description\":\"x\"}");
  QTest::newRow("server error") << 500 << true << false << false << false << 500
                                << QByteArray("oops");
  QTest::newRow("refused") << -1 << true << true << true << false << 0 << QByteArray();
  QTest::newRow("never answers") << -2 << true << true << false << true << 0 << QByteArray();
  QTest::newRow("closes without reply")
      << -3 << true << true << false << false << 0 << QByteArray();
}

void TestApiClient::exchangeReportsWhatHappened() {
  QFETCH(int, kind);
  QFETCH(bool, errorText);
  QFETCH(bool, transportFailed);
  QFETCH(bool, refused);
  QFETCH(bool, timedOut);
  QFETCH(int, status);
  QFETCH(QByteArray, body);

  Harness harness(300);
  std::unique_ptr<ApiClient> refusing;
  ApiClient *api = &harness.api;
  if (kind < 0) {
    api = clientMeeting(static_cast<Trouble>(-kind - 1), harness, refusing);
  } else {
    harness.server.enqueue(Response::text(kind, body));
  }
  const ReplyTracker replies(harness.manager);

  int calls = 0;
  RawReply raw;
  api->exchange("POST", api->urlFor(u"/api/x"_s), ApiClient::loginHeaders(), "{}", &harness.context,
                [&](const RawReply &reply) {
                  ++calls;
                  raw = reply;
                });
  QCOMPARE(calls, 0);  // never synchronously
  QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 15000);

  QCOMPARE(!raw.errorText.isEmpty(), errorText);
  QCOMPARE(raw.transportFailed(), transportFailed);
  QCOMPARE(raw.refused, refused);
  QCOMPARE(raw.timedOut, timedOut);
  QCOMPARE(raw.status, status);
  QCOMPARE(raw.body, body);

  // The reply object goes away and the callback never runs again.
  QCOMPARE(replies.finishedCount(), 1);
  QTRY_VERIFY(replies.allDeleted());
  QCOMPARE(calls, 1);
}

void TestApiClient::plainWrongStatusGivesStatusText_data() {
  QTest::addColumn<int>("successStatus");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");

  const QByteArray envelope = R"({"code":"success","description":"wrong username or password."})";
  for (const int status : {201, 204, 400, 401, 403, 404, 405, 409, 418, 422, 500, 501, 502, 503}) {
    QTest::addRow("%d, JSON body", status) << 200 << status << envelope;
  }
  QTest::newRow("500, not JSON") << 200 << 500 << QByteArray("<html>Internal error</html>");
  QTest::newRow("200 when 201 is expected") << 201 << 200 << envelope;
}

void TestApiClient::plainWrongStatusGivesStatusText() {
  QFETCH(int, successStatus);
  QFETCH(int, status);
  QFETCH(QByteArray, body);

  Harness harness;
  harness.server.enqueue(Response::text(status, body, "application/json"));
  RequestSpec spec = plainPost;
  spec.successStatus = successStatus;
  const auto record = harness.send(spec, RequestBody::fields({{u"protocol_number"_s, u"1"_s}}));
  QTRY_COMPARE(record->calls, 1);

  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, spec.statusText);
  QCOMPARE(record->result.status, status);
  QCOMPARE(harness.server.requests().size(), 1);
}

void TestApiClient::successReturnsDecodedReply_data() {
  QTest::addColumn<RequestSpec>("spec");
  QTest::addColumn<int>("status");
  QTest::addColumn<QJsonValue>("reply");

  const QJsonObject rows{{u"data"_s, QJsonArray{QJsonObject{{u"protocol_number"_s, u"1"_s},
                                                            {u"office"_s, u"Χαλάνδρι"_s}}}}};
  QTest::newRow("plain GET") << plainGet << 200 << QJsonValue(rows);
  QTest::newRow("plain, empty data list")
      << plainPost << 200 << QJsonValue(QJsonObject{{u"data"_s, QJsonArray{}}});
  QTest::newRow("plain, code error is still a reply")
      << plainPost << 200
      << QJsonValue(QJsonObject{{u"code"_s, u"error"_s}, {u"description"_s, u"x"_s}});
  QTest::newRow("plain, array") << plainGet << 200 << QJsonValue(QJsonArray{1, u"δύο"_s});
  QTest::newRow("mapped 201") << mappedPost << 201
                              << QJsonValue(QJsonObject{{u"code"_s, u"success"_s}});
  QTest::newRow("mapped GET 200") << mappedGet << 200 << QJsonValue(rows);
}

void TestApiClient::successReturnsDecodedReply() {
  QFETCH(RequestSpec, spec);
  QFETCH(int, status);
  QFETCH(QJsonValue, reply);

  Harness harness;
  harness.server.enqueue(Response::json(status, reply));
  const auto record =
      harness.send(spec, spec.method == "GET" ? RequestBody() : RequestBody(QJsonObject{}));
  QTRY_COMPARE(record->calls, 1);

  QVERIFY2(record->result.ok, qPrintable(record->result.error));
  QCOMPARE(record->result.value, reply);
  QCOMPARE(record->result.status, status);
}

void TestApiClient::successBodyNotJsonGivesFailureText_data() {
  QTest::addColumn<RequestSpec>("spec");
  QTest::addColumn<QByteArray>("body");

  for (const auto &[name, spec] : {std::pair{"plain", plainGet}, std::pair{"mapped", mappedGet}}) {
    QTest::addRow("%s, empty", name) << spec << QByteArray();
    QTest::addRow("%s, html", name) << spec << QByteArray("<html>ok</html>");
    QTest::addRow("%s, cut", name) << spec << QByteArray(R"({"data":[)");
  }
}

void TestApiClient::successBodyNotJsonGivesFailureText() {
  QFETCH(RequestSpec, spec);
  QFETCH(QByteArray, body);

  Harness harness;
  harness.server.enqueue(Response::text(200, body));
  const auto record = harness.send(spec);
  QTRY_COMPARE(record->calls, 1);

  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, spec.failureText);  // F, not S
}

void TestApiClient::mappedWrongStatus_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("expected");

  const auto described = [](const char *text) {
    return QJsonDocument(
               QJsonObject{{u"code"_s, u"error"_s}, {u"description"_s, QString::fromUtf8(text)}})
        .toJson(QJsonDocument::Compact);
  };
  const QString fallback = mappedPost.failureText;
  for (const char *key :
       {"wrong username or password.", "only the admin can register new users.",
        "there was a problem with the registration.", "action allowed only for admin"}) {
    QTest::addRow("in table: %s", key)
        << 400 << described(key) << *errorDescription(QString::fromUtf8(key));
  }
  QTest::newRow("403, admin only")
      << 403 << described("action allowed only for admin")
      << u"Μόνο ένας διαχειριστής μπορεί να εκτέλεσει αυτή την ενέργεια"_s;
  QTest::newRow("200 where 201 is expected")
      << 200 << described("there was a problem with the registration.")
      << u"Κάτι πήγε στραβά.\nΣιγουρευτείτε ότι ο χρήστης δεν υπάρχει ήδη και προσπαθήστε ξανά"_s;
  QTest::newRow("other case") << 400 << described("Action allowed only for admin") << fallback;
  QTest::newRow("no full stop") << 400 << described("wrong username or password") << fallback;
  QTest::newRow("extra full stop")
      << 400 << described("action allowed only for admin.") << fallback;
  QTest::newRow("unknown text") << 500 << described("database is locked") << fallback;
  QTest::newRow("body not JSON") << 500 << QByteArray("<html>500</html>") << fallback;
  QTest::newRow("empty body") << 400 << QByteArray() << fallback;
  QTest::newRow("no description") << 400 << QByteArray(R"({"code":"error"})") << fallback;
  QTest::newRow("description not text") << 400 << QByteArray(R"({"description":7})") << fallback;
  QTest::newRow("array body") << 400 << QByteArray(R"(["wrong username or password."])")
                              << fallback;
  QTest::newRow("server says XMLHttpRequest error.")
      << 400 << described("XMLHttpRequest error.") << Messages::serverUnreachable;
}

void TestApiClient::mappedWrongStatus() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QString, expected);

  Harness harness;
  harness.server.enqueue(Response::text(status, body, "application/json"));
  const auto record = harness.send(mappedPost, RequestBody::fields({{u"username"_s, u"u"_s}}));
  QTRY_COMPARE(record->calls, 1);

  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, expected);
}

void TestApiClient::transportFailureGivesFailureText_data() {
  QTest::addColumn<RequestSpec>("spec");
  QTest::addColumn<int>("trouble");

  for (const auto &[name, spec] :
       {std::pair{"plain", plainPost}, std::pair{"mapped", mappedPost}}) {
    QTest::addRow("%s, refused", name) << spec << int(Trouble::Refused);
    QTest::addRow("%s, never answers", name) << spec << int(Trouble::NeverAnswers);
    QTest::addRow("%s, closes without reply", name) << spec << int(Trouble::ClosesWithoutReply);
  }
}

void TestApiClient::transportFailureGivesFailureText() {
  QFETCH(RequestSpec, spec);
  QFETCH(int, trouble);

  Harness harness(300);
  std::unique_ptr<ApiClient> refusing;
  ApiClient *api = clientMeeting(static_cast<Trouble>(trouble), harness, refusing);
  const auto record = std::make_shared<CallbackRecord>();
  api->send(spec, harness.session, QJsonObject{}, &harness.context, recordInto(record));
  QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 15000);

  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, spec.failureText);
  QCOMPARE(record->result.status, 0);
}

void TestApiClient::transportTexts_data() {
  QTest::addColumn<RequestSpec>("spec");
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");

  const int unknown = QNetworkReply::UnknownNetworkError;
  for (const auto &[name, spec] : {std::pair{"plain", plainGet}, std::pair{"mapped", mappedGet}}) {
    QTest::addRow("%s, XMLHttpRequest error.", name)
        << spec << unknown << u"XMLHttpRequest error."_s << Messages::serverUnreachable;
    QTest::addRow("%s, without the full stop", name)
        << spec << unknown << u"XMLHttpRequest error"_s << spec.failureText;
    QTest::addRow("%s, inside a longer text", name)
        << spec << unknown << u"ClientException: XMLHttpRequest error."_s << spec.failureText;
    QTest::addRow("%s, refused", name)
        << spec << int(QNetworkReply::ConnectionRefusedError)
        << u"The remote computer refused the network connection."_s << spec.failureText;
  }
  // Only the mapped pattern looks failure texts up in the table.
  QTest::newRow("plain, a table key")
      << plainGet << unknown << u"wrong username or password."_s << plainGet.failureText;
  QTest::newRow("mapped, a table key") << mappedGet << unknown << u"wrong username or password."_s
                                       << u"Λάθος όνομα ή κωδικός χρήστη"_s;
}

void TestApiClient::transportTexts() {
  QFETCH(RequestSpec, spec);
  QFETCH(int, error);
  QFETCH(QString, text);
  QFETCH(QString, expected);

  CannedFailureManager manager(static_cast<QNetworkReply::NetworkError>(error), text);
  QtTransport transport(&manager);
  ApiClient api(&transport, testSettings(u"127.0.0.1:9"_s));
  QObject context;
  const auto record = std::make_shared<CallbackRecord>();
  api.send(spec, loggedInSession(), {}, &context, recordInto(record));
  QTRY_COMPARE(record->calls, 1);

  QCOMPARE(manager.requestCount(), 1);
  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, expected);
}

void TestApiClient::plausibleTokens_data() {
  QTest::addColumn<QString>("token");
  QTest::addColumn<bool>("plausible");

  QTest::newRow("jwt") << u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl"_s << true;
  QTest::newRow("base64 with padding") << u"ab+/cd=="_s << true;
  QTest::newRow("hex") << u"9f86d081884c7d659a2feaa0c55ad015"_s << true;
  QTest::newRow("one character") << u"x"_s << true;
  QTest::newRow("longest") << QString(ApiClient::maxTokenLength, u'a') << true;
  QTest::newRow("one too long") << QString(ApiClient::maxTokenLength + 1, u'a') << false;
  QTest::newRow("empty") << QString() << false;
  QTest::newRow("space inside") << u"abc def"_s << false;
  QTest::newRow("leading space") << u" abc"_s << false;
  QTest::newRow("line break") << u"abc\nAuthorization: x"_s << false;
  QTest::newRow("carriage return") << u"abc\r"_s << false;
  QTest::newRow("tab") << u"a\tb"_s << false;
  QTest::newRow("nul") << QString(u"ab"_s + QChar(0) + u"c"_s) << false;
  QTest::newRow("delete") << u"ab\x7f"_s << false;
  QTest::newRow("greek") << u"τοκεν"_s << false;
  QTest::newRow("latin-1") << u"caf\u00e9"_s << false;
}

void TestApiClient::plausibleTokens() {
  QFETCH(QString, token);
  QFETCH(bool, plausible);
  QCOMPARE(ApiClient::isPlausibleToken(token), plausible);
}

void TestApiClient::loggableServerText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("logged");

  const qsizetype max = ApiClient::maxLoggedLength;
  QTest::newRow("short") << u"database is locked"_s << u"database is locked"_s;
  QTest::newRow("greek") << u"σφάλμα βάσης"_s << u"σφάλμα βάσης"_s;
  QTest::newRow("empty") << QString() << QString();
  QTest::newRow("exactly the limit") << QString(max, u'x') << QString(max, u'x');
  QTest::newRow("one over") << QString(max + 1, u'x')
                            << QString(max, u'x') + u"… (%1 characters in all)"_s.arg(max + 1);
  QTest::newRow("megabytes") << QString(8 << 20, u'y')
                             << QString(max, u'y') + u"… (%1 characters in all)"_s.arg(8 << 20);
  // A server cannot forge further log lines.
  QTest::newRow("line breaks") << u"a\nLogin failed: b\r\nc"_s << u"a Login failed: b  c"_s;
  QTest::newRow("escape and unicode line separator")
      << u"a\x1b[2Jb\u2028c"_s << u"a [2Jb c"_s;
}

void TestApiClient::loggableServerText() {
  QFETCH(QString, text);
  QFETCH(QString, logged);
  QCOMPARE(ApiClient::loggable(text), logged);
}

void TestApiClient::noTokenFailsAndSendsNothing_data() {
  QTest::addColumn<RequestSpec>("spec");
  QTest::addColumn<QString>("token");
  QTest::newRow("plain") << plainGet << QString();
  QTest::newRow("mapped") << mappedPost << QString();
  // A token that no header can carry is as good as none.
  QTest::newRow("plain, header injection") << plainGet << u"abc\r\nX-Admin: 1"_s;
  QTest::newRow("mapped, a space") << mappedPost << u"abc def"_s;
  QTest::newRow("plain, too long") << plainGet << QString(ApiClient::maxTokenLength + 1, u'a');
}

void TestApiClient::noTokenFailsAndSendsNothing() {
  QFETCH(RequestSpec, spec);
  QFETCH(QString, token);

  Harness harness;
  harness.session = GlobalVars();
  harness.session.token = token;
  const auto record = harness.send(spec);
  QCOMPARE(record->calls, 0);
  QTRY_COMPARE(record->calls, 1);

  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, spec.failureText);
  // A sent request would have been received before its reply could arrive.
  QVERIFY(harness.server.requests().isEmpty());
}

void TestApiClient::invalidBodyFailsAndSendsNothing() {
  Harness harness;
  const auto record = harness.send(plainPost, RequestBody::invalid());
  QTRY_COMPARE(record->calls, 1);

  QCOMPARE(record->result.error, plainPost.failureText);
  QVERIFY(harness.server.requests().isEmpty());
}

void TestApiClient::noNetworkSendsNothing_data() {
  QTest::addColumn<RequestSpec>("spec");
  QTest::addColumn<bool>("hasToken");
  QTest::addColumn<bool>("validBody");

  QTest::newRow("plain") << plainPost << true << true;
  QTest::newRow("mapped") << mappedPost << true << true;
  // The connectivity check comes first: no token or a bad record do not show.
  QTest::newRow("no token yet") << plainGet << false << true;
  QTest::newRow("invalid record") << plainPost << true << false;
}

void TestApiClient::noNetworkSendsNothing() {
  QFETCH(RequestSpec, spec);
  QFETCH(bool, hasToken);
  QFETCH(bool, validBody);

  ScriptedHttpServer server;
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  AppSettings settings = testSettings(server.address());
  settings.connectivityProbeHost = unresolvableHost;
  ApiClient api(&transport, settings);
  QObject context;
  const GlobalVars session = hasToken ? loggedInSession() : GlobalVars();

  const auto record = std::make_shared<CallbackRecord>();
  api.send(spec, session, validBody ? RequestBody(QJsonObject{}) : RequestBody::invalid(), &context,
           recordInto(record));
  QCOMPARE(record->calls, 0);
  QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 15000);

  QCOMPARE(record->result.error, Messages::noNetwork);
  QVERIFY(server.requests().isEmpty());

  std::optional<QString> checked = u"not yet"_s;
  api.checkInternetConnection(&context, [&](std::optional<QString> error) { checked = error; });
  QTRY_COMPARE_WITH_TIMEOUT(checked, std::optional<QString>(Messages::noNetwork), 15000);
}

void TestApiClient::requestIsSentExactly_data() {
  QTest::addColumn<RequestSpec>("spec");
  QTest::addColumn<RequestBody>("body");
  QTest::addColumn<QByteArray>("sentBody");

  QTest::newRow("POST with ordered fields")
      << plainPost
      << RequestBody::fields({{u"protocol_number"_s, u"Α-12/2024"_s}, {u"confirm"_s, 0}})
      << u"{\"protocol_number\":\"Α-12/2024\",\"confirm\":0}"_s.toUtf8();
  QTest::newRow("POST with an empty list")
      << mappedPost << RequestBody(QJsonObject{{u"rows"_s, QJsonArray{}}})
      << QByteArray(R"({"rows":[]})");
  QTest::newRow("GET") << plainGet << RequestBody() << QByteArray();
}

void TestApiClient::requestIsSentExactly() {
  QFETCH(RequestSpec, spec);
  QFETCH(RequestBody, body);
  QFETCH(QByteArray, sentBody);

  Harness harness;
  harness.session.token = u"eyJhbGciOi.x-y_z"_s;
  harness.server.enqueue(Response::json(spec.successStatus, QJsonObject{}));
  const auto record = harness.send(spec, body);
  QTRY_COMPARE(record->calls, 1);
  QVERIFY2(record->result.ok, qPrintable(record->result.error));

  QCOMPARE(harness.server.requests().size(), 1);
  const ScriptedHttpServer::Request &sent = harness.server.requests().first();
  QCOMPARE(sent.method, spec.method);
  QCOMPARE(sent.path, spec.path.toUtf8());
  QCOMPARE(sent.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
  QCOMPARE(sent.header("Authorization"), QByteArray("Bearer eyJhbGciOi.x-y_z"));
  QCOMPARE(sent.body, sentBody);
  if (spec.method == "GET") {
    QVERIFY(sent.header("Content-Length").toInt() == 0);
    QVERIFY(!sent.hasHeader("Transfer-Encoding"));
  }
  QVERIFY(!sent.header("Host").isEmpty());
}

void TestApiClient::callbackSkippedWhenContextDiesDuringExchange() {
  Harness harness;
  harness.server.setFallback(Response::neverAnswer());
  const ReplyTracker replies(harness.manager);
  auto context = std::make_unique<QObject>();
  const auto record = std::make_shared<CallbackRecord>();
  harness.api.send(plainGet, harness.session, {}, context.get(), recordInto(record));

  QTRY_COMPARE(harness.server.requests().size(), 1);
  context.reset();
  QVERIFY(harness.server.answerHeld(Response::json(200, QJsonObject{{u"data"_s, QJsonArray{}}})));
  QTRY_COMPARE(replies.finishedCount(), 1);
  QTRY_VERIFY(replies.allDeleted());
  QCOMPARE(record->calls, 0);
}

void TestApiClient::nothingSentWhenContextDiesDuringCheck() {
  Harness harness;
  harness.server.setFallback(Response::json(200, QJsonObject{}));
  auto doomed = std::make_unique<QObject>();
  const auto record = std::make_shared<CallbackRecord>();
  RequestSpec first = plainGet;
  first.path = u"/api/first"_s;
  harness.api.send(first, harness.session, {}, doomed.get(), recordInto(record));
  doomed.reset();

  RequestSpec second = plainGet;
  second.path = u"/api/second"_s;
  const auto secondRecord = harness.send(second);
  QTRY_COMPARE(secondRecord->calls, 1);
  QVERIFY(secondRecord->result.ok);

  QCOMPARE(record->calls, 0);
  QCOMPARE(harness.server.requests().size(), 1);
  QCOMPARE(harness.server.requests().first().path, QByteArray("/api/second"));
}

QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"

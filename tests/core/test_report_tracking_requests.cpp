/*
 * Checks each of the nine ReportTrackingClient requests against a ScriptedHttpServer, which
 * records every request and answers with responses queued in advance. The Request enum and start()
 * let each data-driven test add one row per request, and allTexts() gives the status and failure
 * text each request is expected to fail with. The tests cover the exact method, path, headers and
 * body sent, that a 200 reply is passed on unchanged, and how wrong statuses, bad bodies, closed
 * or refused connections, missing tokens, transport error texts and an absent network become error
 * texts. Every test function builds its own Harness or client, so queued responses and recorded
 * requests never carry over between rows.
 */
#include "core/services/error_codes.h"
#include "core/services/report_tracking_client.h"
#include "network/qt_transport.h"

#include "support/api_test_support.h"
#include "support/canned_failure_manager.h"
#include "support/scripted_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QtTest>

using namespace Qt::StringLiterals;
using Response = ScriptedHttpServer::Response;

// Lets Response values be QTest data columns.
Q_DECLARE_METATYPE(ScriptedHttpServer::Response)

namespace {

// The nine report-tracking requests, so that one table can run each of them.
enum class Request {
  GetDailyTracking,
  GetDailyTrackingAll,
  GetBoxTracking,
  GetPendingBoxes,
  DailyTrackingHistory,
  BoxTrackingHistory,
  SubmitDailyTracking,
  SubmitDailyTrackingMany,
  SubmitBoxTrackingMany,
};

// Used both as the daily record's number and as the argument of the daily history request.
const QString pendingNumber = u"12345678901234567"_s;

// The client's input form, with the camelCase protocolNumber. The quotes in the notes check the
// JSON escaping of the body.
QJsonObject newDailyRecord() {
  return {{u"protocolNumber"_s, pendingNumber},
          {u"username"_s, u"maria"_s},
          {u"office"_s, u"Χαλάνδρι"_s},
          {u"date"_s, u"15/12/2026"_s},
          {u"notes"_s, u"σημείωση \"α\""_s}};
}

// Rows in the server's key names, sent as given by the bulk daily request.
QJsonArray dailyRows() {
  return {QJsonObject{{u"protocol_number"_s, pendingNumber},
                      {u"username"_s, u"maria"_s},
                      {u"office"_s, u"Χαλάνδρι"_s},
                      {u"date"_s, u"15/12/2026"_s},
                      {u"notes"_s, u""_s}}};
}

// Nulls and an extra "id" key, which a bulk box send must keep as they are.
QJsonArray boxRows() {
  return {QJsonObject{{u"protocol_number"_s, u"RQ00000000000001"_s},
                      {u"username"_s, u"maria"_s},
                      {u"delivery_from"_s, u"Χαλάνδρι"_s},
                      {u"delivery_to"_s, QJsonValue::Null},
                      {u"date"_s, QJsonValue::Null},
                      {u"notes"_s, u"κουτί"_s},
                      {u"id"_s, 17}}};
}

// Starts `request` with a typical argument.
void start(ReportTrackingClient &client, Request request, const GlobalVars &session,
           QObject *context, ApiCallback done) {
  // Fixed arguments for every request, so that requestsAsSent can expect an exact body.
  switch (request) {
    case Request::GetDailyTracking:
      return client.getDailyTracking(session, context, std::move(done));
    case Request::GetDailyTrackingAll:
      return client.getDailyTrackingAll(session, context, std::move(done));
    case Request::GetBoxTracking:
      return client.getBoxTracking(session, context, std::move(done));
    case Request::GetPendingBoxes:
      return client.getPendingBoxes(session, context, std::move(done));
    case Request::DailyTrackingHistory:
      return client.dailyTrackingHistory(session, pendingNumber, context, std::move(done));
    case Request::BoxTrackingHistory:
      return client.boxTrackingHistory(session, u"RQ00000000000001"_s, context, std::move(done));
    case Request::SubmitDailyTracking:
      return client.submitDailyTracking(session, newDailyRecord(), context, std::move(done));
    case Request::SubmitDailyTrackingMany:
      return client.submitDailyTrackingMany(session, dailyRows(), context, std::move(done));
    case Request::SubmitBoxTrackingMany:
      return client.submitBoxTrackingMany(session, boxRows(), context, std::move(done));
  }
}

struct Texts {
  // One entry per request in allTexts().
  Request request;
  const char *name;
  // The text for a reply with a status other than 200. GetDailyTrackingAll has none, because its
  // refusals go through the description table instead.
  QString statusText;   // empty for the mapped request
  // The text for every other failure: a bad body, no connection or no token.
  QString failureText;
};

// The texts each request fails with, written out here independently of the
// client's own rows.
const QList<Texts> &allTexts() {
  // Built once. The bulk daily and bulk box requests share the status text 002 but have different
  // failure texts.
  static const QList<Texts> texts{
      {Request::GetDailyTracking, "getDailyTracking", u"Άγνωστο σφάλμα 005"_s,
       u"Άγνωστο σφάλμα 004"_s},
      {Request::GetDailyTrackingAll, "getDailyTrackingAll", QString(), u"Άγνωστο σφάλμα 015"_s},
      {Request::GetBoxTracking, "getBoxTracking", u"Άγνωστο σφάλμα 006"_s,
       u"Άγνωστο σφάλμα 007"_s},
      {Request::GetPendingBoxes, "getPendingBoxes", u"Άγνωστο σφάλμα 016"_s,
       u"Άγνωστο σφάλμα 017"_s},
      {Request::DailyTrackingHistory, "dailyTrackingHistory", u"Άγνωστο σφάλμα 003"_s,
       u"Άγνωστο σφάλμα 010"_s},
      {Request::BoxTrackingHistory, "boxTrackingHistory", u"Άγνωστο σφάλμα 013"_s,
       u"Άγνωστο σφάλμα 014"_s},
      {Request::SubmitDailyTracking, "submitDailyTracking", u"Άγνωστο σφάλμα 001"_s,
       u"Άγνωστο σφάλμα 008"_s},
      {Request::SubmitDailyTrackingMany, "submitDailyTrackingMany", u"Άγνωστο σφάλμα 002"_s,
       u"Άγνωστο σφάλμα 009"_s},
      {Request::SubmitBoxTrackingMany, "submitBoxTrackingMany", u"Άγνωστο σφάλμα 002"_s,
       u"Άγνωστο σφάλμα 012"_s},
  };
  return texts;
}

// Its token is what requestsAsSent expects after "Bearer ".
GlobalVars loggedIn() {
  GlobalVars session;
  session.token = u"tok-5e1"_s;
  return session;
}

// A client on a scripted server.
struct Harness {
  // Members are initialized in declaration order, so server exists when server.address() is called
  // here, and manager exists before transport.
  Harness() : api(&transport, testSettings(server.address())), client(api) {}

  // Starts the request and returns at once. The caller waits on record->calls, for example with
  // QTRY_COMPARE.
  std::shared_ptr<CallbackRecord> run(Request request, const GlobalVars &session = loggedIn()) {
    auto record = std::make_shared<CallbackRecord>();
    start(client, request, session, &context, recordInto(record));
    return record;
  }

  ScriptedHttpServer server;
  QNetworkAccessManager manager;
  QtTransport transport{&manager};
  ApiClient api;
  ReportTrackingClient client;
  // Declared last, so it is destroyed first, before the client it is passed to.
  QObject context;
};

// QJsonDocument holds either an array or an object, so the matching constructor is chosen. Any
// other value is treated as an object.
QByteArray compact(const QJsonValue &value) {
  return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

}  // namespace

Q_DECLARE_METATYPE(Request)

class TestReportTrackingRequests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void requestsAsSent_data();
  void requestsAsSent();
  void repliesReturnedUnchanged_data();
  void repliesReturnedUnchanged();
  void wrongStatus_data();
  void wrongStatus();
  void otherFailures_data();
  void otherFailures();
  void transportTexts_data();
  void transportTexts();
  void noNetworkSendsNothing_data();
  void noNetworkSendsNothing();

  void dailyTrackingAllRefusals_data();
  void dailyTrackingAllRefusals();
  void newDailyRowNeedsEveryText_data();
  void newDailyRowNeedsEveryText();
  void bulkSendsTheListAsGiven_data();
  void bulkSendsTheListAsGiven();
};

void TestReportTrackingRequests::requestsAsSent_data() {
  QTest::addColumn<Request>("request");
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QByteArray>("path");
  QTest::addColumn<QByteArray>("body");

  // GET requests carry an empty body.
  QTest::newRow("getDailyTracking") << Request::GetDailyTracking << QByteArray("GET")
                                    << QByteArray("/api/corvane/get/daily_tracking")
                                    << QByteArray();
  QTest::newRow("getDailyTrackingAll") << Request::GetDailyTrackingAll << QByteArray("GET")
                                       << QByteArray("/api/corvane/get/daily_tracking_all")
                                       << QByteArray();
  QTest::newRow("getBoxTracking") << Request::GetBoxTracking << QByteArray("GET")
                                  << QByteArray("/api/corvane/get/box_tracking") << QByteArray();
  QTest::newRow("getPendingBoxes") << Request::GetPendingBoxes << QByteArray("GET")
                                   << QByteArray("/api/corvane/get/box_tracking_pending")
                                   << QByteArray();
  QTest::newRow("dailyTrackingHistory")
      << Request::DailyTrackingHistory << QByteArray("POST")
      << QByteArray("/api/corvane/send/daily_tracking_history")
      << QByteArray("{\"protocol_number\":\"12345678901234567\"}");
  QTest::newRow("boxTrackingHistory")
      << Request::BoxTrackingHistory << QByteArray("POST")
      << QByteArray("/api/corvane/send/box_tracking_history")
      << QByteArray("{\"protocol_number\":\"RQ00000000000001\"}");
  // Renamed and in the server's order, whatever order the record keeps.
  QTest::newRow("submitDailyTracking")
      << Request::SubmitDailyTracking << QByteArray("POST")
      << QByteArray("/api/corvane/send/daily_tracking")
      << u"{\"protocol_number\":\"12345678901234567\",\"username\":\"maria\",\"office\":"
         "\"Χαλάνδρι\",\"date\":\"15/12/2026\",\"notes\":\"σημείωση \\\"α\\\"\"}"_s.toUtf8();
  QTest::newRow("submitDailyTrackingMany")
      << Request::SubmitDailyTrackingMany << QByteArray("POST")
      << QByteArray("/api/corvane/send/daily_tracking_many")
      << "{\"rows\":" + compact(dailyRows()) + "}";
  QTest::newRow("submitBoxTrackingMany")
      << Request::SubmitBoxTrackingMany << QByteArray("POST")
      << QByteArray("/api/corvane/send/box_tracking_many")
      << "{\"rows\":" + compact(boxRows()) + "}";
}

void TestReportTrackingRequests::requestsAsSent() {
  QFETCH(Request, request);
  QFETCH(QByteArray, method);
  QFETCH(QByteArray, path);
  QFETCH(QByteArray, body);

  Harness harness;
  harness.server.enqueue(Response::json(200, QJsonObject{{u"code"_s, u"success"_s}}));
  const auto record = harness.run(request);
  // Waits in the event loop until the callback has run once.
  QTRY_COMPARE(record->calls, 1);
  QVERIFY2(record->result.ok, qPrintable(record->result.error));

  QCOMPARE(harness.server.requests().size(), 1);
  const ScriptedHttpServer::Request &sent = harness.server.requests().first();
  QCOMPARE(sent.method, method);
  QCOMPARE(sent.path, path);
  // Every request, GETs included, carries this content type and the session's bearer token.
  QCOMPARE(sent.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
  QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-5e1"));
  QCOMPARE(sent.body, body);
}

void TestReportTrackingRequests::repliesReturnedUnchanged_data() {
  QTest::addColumn<Request>("request");
  QTest::addColumn<QJsonValue>("reply");

  const QJsonObject emptyList{{u"data"_s, QJsonArray()}};
  // Extra keys next to "data" must reach the caller too.
  const QJsonObject dailyList{{u"data"_s, dailyRows()}, {u"extra"_s, 3}};
  const QJsonObject boxList{{u"data"_s, boxRows()}};
  const QJsonObject nothingChanged{{u"code"_s, u"success"_s},
                                   {u"description"_s, u"nothing changed"_s}};
  const QJsonObject codeError{{u"code"_s, u"error"_s}, {u"description"_s, u"x"_s}};

  QTest::newRow("daily list") << Request::GetDailyTracking << QJsonValue(dailyList);
  QTest::newRow("daily list, empty") << Request::GetDailyTracking << QJsonValue(emptyList);
  QTest::newRow("all daily, empty") << Request::GetDailyTrackingAll << QJsonValue(emptyList);
  QTest::newRow("all daily") << Request::GetDailyTrackingAll << QJsonValue(dailyList);
  QTest::newRow("boxes") << Request::GetBoxTracking << QJsonValue(boxList);
  QTest::newRow("pending, empty") << Request::GetPendingBoxes << QJsonValue(emptyList);
  QTest::newRow("daily history, empty") << Request::DailyTrackingHistory << QJsonValue(emptyList);
  QTest::newRow("box history, empty") << Request::BoxTrackingHistory << QJsonValue(emptyList);
  QTest::newRow("box history") << Request::BoxTrackingHistory << QJsonValue(boxList);
  QTest::newRow("nothing changed") << Request::SubmitDailyTracking << QJsonValue(nothingChanged);
  // "code" "error" is an answer for the screen, not a failure of the request.
  QTest::newRow("daily code error") << Request::SubmitDailyTracking << QJsonValue(codeError);
  QTest::newRow("daily many code error")
      << Request::SubmitDailyTrackingMany << QJsonValue(codeError);
  QTest::newRow("box many success")
      << Request::SubmitBoxTrackingMany << QJsonValue(QJsonObject{{u"code"_s, u"success"_s}});
  // A bare array is passed on as well, not only objects.
  QTest::newRow("a bare list") << Request::GetBoxTracking << QJsonValue(boxRows());
}

void TestReportTrackingRequests::repliesReturnedUnchanged() {
  QFETCH(Request, request);
  QFETCH(QJsonValue, reply);

  Harness harness;
  harness.server.enqueue(Response::json(200, reply));
  const auto record = harness.run(request);
  QTRY_COMPARE(record->calls, 1);
  QVERIFY2(record->result.ok, qPrintable(record->result.error));
  // The result value equals the reply as parsed, with nothing removed or wrapped.
  QCOMPARE(record->result.value, reply);
}

void TestReportTrackingRequests::wrongStatus_data() {
  QTest::addColumn<Request>("request");
  QTest::addColumn<Response>("response");
  QTest::addColumn<QString>("expected");

  const QJsonObject adminOnly{{u"description"_s, u"action allowed only for admin"_s}};
  const QString adminOnlyMessage = u"Μόνο ένας διαχειριστής μπορεί να εκτέλεσει αυτή την ενέργεια"_s;
  // Four rows per request, 36 in all. The 201 row shows that only 200 counts as success, not any
  // 2xx status.
  for (const Texts &texts : allTexts()) {
    const bool mapped = texts.statusText.isEmpty();
    // A plain request reads no body on a wrong status, even one the table knows.
    QTest::addRow("%s 500 not JSON", texts.name)
        << texts.request << Response::text(500, "<html>oops</html>")
        << (mapped ? texts.failureText : texts.statusText);
    // Only the mapped request turns the admin-only description into its message. Every other
    // request gives its status text.
    QTest::addRow("%s 403 table text", texts.name)
        << texts.request << Response::json(403, adminOnly)
        << (mapped ? adminOnlyMessage : texts.statusText);
    QTest::addRow("%s 201", texts.name)
        << texts.request << Response::json(201, QJsonObject{{u"data"_s, QJsonArray()}})
        << (mapped ? texts.failureText : texts.statusText);
    QTest::addRow("%s 404 empty", texts.name)
        << texts.request << Response::text(404, {})
        << (mapped ? texts.failureText : texts.statusText);
  }
}

void TestReportTrackingRequests::wrongStatus() {
  QFETCH(Request, request);
  QFETCH(Response, response);
  QFETCH(QString, expected);

  Harness harness;
  harness.server.enqueue(response);
  const auto record = harness.run(request);
  QTRY_COMPARE(record->calls, 1);
  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, expected);
  // Exactly one request reached the server, so a wrong status is not retried.
  QCOMPARE(harness.server.requests().size(), 1);
}

void TestReportTrackingRequests::otherFailures_data() {
  QTest::addColumn<Request>("request");
  QTest::addColumn<QString>("trouble");
  QTest::addColumn<QString>("expected");

  // Four troubles for each of the nine requests. Every one of them ends with the request's failure
  // text.
  for (const Texts &texts : allTexts()) {
    QTest::addRow("%s 200 not JSON", texts.name)
        << texts.request << u"not JSON"_s << texts.failureText;
    QTest::addRow("%s closes without reply", texts.name)
        << texts.request << u"closes"_s << texts.failureText;
    QTest::addRow("%s refused", texts.name) << texts.request << u"refused"_s << texts.failureText;
    QTest::addRow("%s no token", texts.name)
        << texts.request << u"no token"_s << texts.failureText;
  }
}

void TestReportTrackingRequests::otherFailures() {
  QFETCH(Request, request);
  QFETCH(QString, trouble);
  QFETCH(QString, expected);

  Harness harness;
  // Declared after harness, so these are destroyed before it, and harness.transport, which they
  // use, outlives them.
  std::unique_ptr<ApiClient> refusingApi;
  std::unique_ptr<ReportTrackingClient> refusingClient;
  ReportTrackingClient *client = &harness.client;
  GlobalVars session = loggedIn();
  if (trouble == u"not JSON"_s) {
    // A 200 reply with a JSON content type but a truncated body.
    harness.server.enqueue(Response::text(200, "{\"data\": [", "application/json"));
  } else if (trouble == u"closes"_s) {
    // The fallback answers any request by closing the connection.
    harness.server.setFallback(Response::closeWithoutReply());
  } else if (trouble == u"refused"_s) {
    // A second client on the same transport, pointed at an address that refuses connections.
    refusingApi = std::make_unique<ApiClient>(&harness.transport,
                                              testSettings(ScriptedHttpServer::refusingAddress()));
    refusingClient = std::make_unique<ReportTrackingClient>(*refusingApi);
    client = refusingClient.get();
  } else if (trouble == u"no token"_s) {
    // With an empty token, the client must fail before sending anything, which is checked at the
    // end.
    session.token.clear();
  }

  auto record = std::make_shared<CallbackRecord>();
  start(*client, request, session, &harness.context, recordInto(record));
  // Allows 15 s, more than the 5 s that QTRY_COMPARE waits by default.
  QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 15000);
  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, expected);
  if (trouble == u"no token"_s) QVERIFY(harness.server.requests().isEmpty());
}

void TestReportTrackingRequests::transportTexts_data() {
  QTest::addColumn<Request>("request");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");

  for (const Texts &texts : allTexts()) {
    // Only the exact text with the full stop maps to serverUnreachable. Without it, each request
    // gives its own failure text.
    QTest::addRow("%s XMLHttpRequest error.", texts.name)
        << texts.request << u"XMLHttpRequest error."_s << Messages::serverUnreachable;
    QTest::addRow("%s XMLHttpRequest error without full stop", texts.name)
        << texts.request << u"XMLHttpRequest error"_s << texts.failureText;
    // Only the login tests for these; any other request gives its own text.
    QTest::addRow("%s Windows refusal", texts.name)
        << texts.request << u"The remote computer refused the network connection."_s
        << texts.failureText;
  }
  // A transport text that happens to be a key of the table is still a
  // transport failure for a plain request.
  QTest::newRow("plain, table key as transport text")
      << Request::GetDailyTracking << u"action allowed only for admin"_s
      << u"Άγνωστο σφάλμα 004"_s;
}

void TestReportTrackingRequests::transportTexts() {
  QFETCH(Request, request);
  QFETCH(QString, text);
  QFETCH(QString, expected);

  // Fails each request it gets with UnknownNetworkError and the given text, so the address below
  // is never contacted.
  CannedFailureManager manager(QNetworkReply::UnknownNetworkError, text);
  QtTransport transport(&manager);
  ApiClient api(&transport, testSettings(u"127.0.0.1:9"_s));
  ReportTrackingClient client(api);
  QObject context;
  auto record = std::make_shared<CallbackRecord>();
  start(client, request, loggedIn(), &context, recordInto(record));
  QTRY_COMPARE(record->calls, 1);
  // Exactly one request reached the manager before the failure.
  QCOMPARE(manager.requestCount(), 1);
  QCOMPARE(record->result.error, expected);
}

void TestReportTrackingRequests::noNetworkSendsNothing_data() {
  QTest::addColumn<Request>("request");
  QTest::addColumn<bool>("withToken");
  for (const Texts &texts : allTexts()) {
    QTest::addRow("%s", texts.name) << texts.request << true;
    // The network check comes before the token check.
    QTest::addRow("%s without token", texts.name) << texts.request << false;
  }
}

void TestReportTrackingRequests::noNetworkSendsNothing() {
  QFETCH(Request, request);
  QFETCH(bool, withToken);

  ScriptedHttpServer server;
  QNetworkAccessManager manager;
  QtTransport transport(&manager);
  AppSettings settings = testSettings(server.address());
  // A probe host that cannot be resolved makes the client conclude that there is no network.
  settings.connectivityProbeHost = unresolvableHost;
  ApiClient api(&transport, settings);
  ReportTrackingClient client(api);
  QObject context;
  GlobalVars session = withToken ? loggedIn() : GlobalVars();
  auto record = std::make_shared<CallbackRecord>();
  start(client, request, session, &context, recordInto(record));
  QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 15000);
  QCOMPARE(record->result.error, Messages::noNetwork);
  // Nothing reaches the server when there is no network.
  QVERIFY(server.requests().isEmpty());
}

void TestReportTrackingRequests::dailyTrackingAllRefusals_data() {
  QTest::addColumn<Response>("response");
  QTest::addColumn<QString>("expected");

  const auto described = [](int status, const QJsonValue &text) {
    return Response::json(status, QJsonObject{{u"description"_s, text}});
  };
  const QString fallback = u"Άγνωστο σφάλμα 015"_s;
  // The description must match a table key exactly. Different case, a trailing full stop, a
  // non-string description, a missing description or a top-level array all give the fallback 015.
  QTest::newRow("admin only") << described(403, u"action allowed only for admin"_s)
                              << u"Μόνο ένας διαχειριστής μπορεί να εκτέλεσει αυτή την ενέργεια"_s;
  // Another key of the same table maps to its own message here too.
  QTest::newRow("wrong password row")
      << described(401, u"wrong username or password."_s) << u"Λάθος όνομα ή κωδικός χρήστη"_s;
  QTest::newRow("case differs") << described(403, u"Action allowed only for admin"_s) << fallback;
  QTest::newRow("with a full stop") << described(403, u"action allowed only for admin."_s)
                                    << fallback;
  QTest::newRow("not in the table") << described(401, u"token expired"_s) << fallback;
  QTest::newRow("description a number") << described(500, 403) << fallback;
  QTest::newRow("no description")
      << Response::json(500, QJsonObject{{u"code"_s, u"error"_s}}) << fallback;
  QTest::newRow("a list") << Response::json(500, QJsonArray{u"action allowed only for admin"_s})
                          << fallback;
  // This text in the server's body is treated like the transport text with the same wording.
  QTest::newRow("server says XMLHttpRequest error.")
      << described(502, u"XMLHttpRequest error."_s) << Messages::serverUnreachable;
}

void TestReportTrackingRequests::dailyTrackingAllRefusals() {
  QFETCH(Response, response);
  QFETCH(QString, expected);

  Harness harness;
  harness.server.enqueue(response);
  const auto record = harness.run(Request::GetDailyTrackingAll);
  QTRY_COMPARE(record->calls, 1);
  QVERIFY(!record->result.ok);
  QCOMPARE(record->result.error, expected);
}

void TestReportTrackingRequests::newDailyRowNeedsEveryText_data() {
  QTest::addColumn<QJsonObject>("record");
  QTest::addColumn<QByteArray>("sent");  // empty when nothing may be sent

  const QString failure = u"Άγνωστο σφάλμα 008"_s;
  // Each of the five keys is removed, set to a number and set to null in turn: 15 rows, each
  // expected to fail with 008 before sending.
  for (const QString &key :
       {u"protocolNumber"_s, u"username"_s, u"office"_s, u"date"_s, u"notes"_s}) {
    QJsonObject missing = newDailyRecord();
    missing.remove(key);
    QTest::addRow("%s missing", qPrintable(key)) << missing << QByteArray();
    QJsonObject number = newDailyRecord();
    number[key] = 12345678;
    QTest::addRow("%s a number", qPrintable(key)) << number << QByteArray();
    QJsonObject null = newDailyRecord();
    null[key] = QJsonValue::Null;
    QTest::addRow("%s null", qPrintable(key)) << null << QByteArray();
  }
  QJsonObject serverNames = newDailyRecord();
  serverNames.remove(u"protocolNumber"_s);
  serverNames[u"protocol_number"_s] = pendingNumber;
  // The server's own key name is not accepted in place of protocolNumber.
  QTest::newRow("server's key instead of protocolNumber") << serverNames << QByteArray();

  QJsonObject extra = newDailyRecord();
  extra[u"id"_s] = 5;
  extra[u"notes"_s] = QString();
  // An unknown "id" key is dropped from the body, and empty notes still count as text.
  QTest::newRow("other keys are not sent, empty notes are")
      << extra
      << u"{\"protocol_number\":\"12345678901234567\",\"username\":\"maria\",\"office\":"
         "\"Χαλάνδρι\",\"date\":\"15/12/2026\",\"notes\":\"\"}"_s.toUtf8();
}

void TestReportTrackingRequests::newDailyRowNeedsEveryText() {
  QFETCH(QJsonObject, record);
  QFETCH(QByteArray, sent);

  Harness harness;
  harness.server.enqueue(Response::json(200, QJsonObject{{u"code"_s, u"success"_s}}));
  auto result = std::make_shared<CallbackRecord>();
  harness.client.submitDailyTracking(loggedIn(), record, &harness.context, recordInto(result));
  QTRY_COMPARE(result->calls, 1);
  // An empty sent column means the record must be refused without any request reaching the server.
  if (sent.isEmpty()) {
    QCOMPARE(result->result.error, u"Άγνωστο σφάλμα 008"_s);
    QVERIFY(harness.server.requests().isEmpty());
  } else {
    QVERIFY2(result->result.ok, qPrintable(result->result.error));
    QCOMPARE(harness.server.requests().size(), 1);
    QCOMPARE(harness.server.requests().first().body, sent);
  }
}

void TestReportTrackingRequests::bulkSendsTheListAsGiven_data() {
  QTest::addColumn<bool>("box");
  QTest::addColumn<QJsonArray>("rows");

  QJsonArray many;
  // 300 rows must go out in one request, not in batches.
  for (int i = 0; i < 300; ++i) {
    many.append(QJsonObject{{u"protocol_number"_s, u"%1"_s.arg(1000000 + i)},
                            {u"notes"_s, u"γραμμή %1"_s.arg(i)}});
  }
  QJsonArray oddKeys = boxRows();
  // Arbitrary extra keys, nested values and a boolean must reach the server unchanged.
  oddKeys.append(QJsonObject{{u"protocol_number"_s, u"7654321"_s},
                             {u"date"_s, u"01-12-2026"_s},
                             {u"delivery_to"_s, u"Αθήνα"_s},
                             {u"nested"_s, QJsonObject{{u"a"_s, QJsonArray{1, 2}}}},
                             {u"flag"_s, true}});
  QTest::newRow("daily, empty list") << false << QJsonArray();
  QTest::newRow("box, empty list") << true << QJsonArray();
  QTest::newRow("daily, 300 rows in one request") << false << many;
  QTest::newRow("box, every key kept, nulls too") << true << oddKeys;
}

void TestReportTrackingRequests::bulkSendsTheListAsGiven() {
  QFETCH(bool, box);
  QFETCH(QJsonArray, rows);

  Harness harness;
  harness.server.enqueue(Response::json(200, QJsonObject{{u"code"_s, u"success"_s}}));
  auto result = std::make_shared<CallbackRecord>();
  if (box) {
    harness.client.submitBoxTrackingMany(loggedIn(), rows, &harness.context, recordInto(result));
  } else {
    harness.client.submitDailyTrackingMany(loggedIn(), rows, &harness.context, recordInto(result));
  }
  QTRY_COMPARE(result->calls, 1);
  QVERIFY2(result->result.ok, qPrintable(result->result.error));
  QCOMPARE(harness.server.requests().size(), 1);
  QJsonParseError error;
  // The body is parsed rather than compared as bytes, so only its content and its single "rows"
  // key are checked.
  const QJsonDocument sent = QJsonDocument::fromJson(harness.server.requests().first().body, &error);
  QCOMPARE(error.error, QJsonParseError::NoError);
  QCOMPARE(sent.object(), (QJsonObject{{u"rows"_s, rows}}));
  // The wrapper has no key other than "rows".
  QCOMPARE(sent.object().keys(), QStringList{u"rows"_s});
}

QTEST_GUILESS_MAIN(TestReportTrackingRequests)
#include "test_report_tracking_requests.moc"

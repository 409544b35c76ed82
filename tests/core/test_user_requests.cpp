/*
 * Drives MondrelClient's user requests (listing, registration and deletion) against a scripted
 * local HTTP server and a reference server. It checks both what goes over the wire and the Greek
 * error text handed back. Each test builds a Client, whose members are chained manager, transport,
 * ApiClient, MondrelClient, then starts one Call whose callback fills a shared CallbackRecord; the
 * test waits until that record's call count reaches one. Replies are queued on the scripted server
 * before the request starts. Rows that expect no traffic check afterwards that the server saw no
 * request at all.
 */
#include "core/services/mondrel_client.h"
#include "core/services/report_tracking_client.h"
#include "network/qt_transport.h"

#include "support/api_test_support.h"
#include "support/reference_server.h"
#include "support/scripted_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QtTest>

using namespace Qt::StringLiterals;
using Response = ScriptedHttpServer::Response;

// Lets Response be a column of data-driven rows and be read back with QFETCH.
Q_DECLARE_METATYPE(ScriptedHttpServer::Response)

namespace {

// Chooses which MondrelClient call a Call makes. Data rows store it as an int and convert it back.
enum class Request { GetUsers, RegisterUser, DeleteUser };

const QString registrationProblem =
    u"Κάτι πήγε στραβά.\nΣιγουρευτείτε ότι ο χρήστης δεν υπάρχει ήδη και προσπαθήστε ξανά"_s;
const QString onlyAdminRegisters = u"Μόνο ένας διαχειριστής μπορεί να κάνει εγγραφή νέου χρήστη"_s;
const QString onlyAdmin = u"Μόνο ένας διαχειριστής μπορεί να εκτέλεσει αυτή την ενέργεια"_s;

// A complete registration form as the client receives it. The password holds quotes and Greek
// letters so the JSON escaping of the sent body is exercised.
QJsonObject registration(const QString &username, const QString &role) {
  return {{u"office"_s, u"Χαλάνδρι"_s},  // the order of the caller's keys does not matter
          {u"username"_s, username},
          {u"password"_s, u"κωδ \"1\""_s},
          {u"confirm_password"_s, u"κωδ \"1\""_s},
          {u"name"_s, u"Μαρία"_s},
          {u"surname"_s, u"Παππά"_s},
          {u"role"_s, role}};
}

// A session holding only a token. The default "tok-1" is what the Authorization header is compared
// against.
GlobalVars sessionWithToken(const QString &token = u"tok-1"_s) {
  GlobalVars session;
  session.token = token;
  return session;
}

// One request through `client`, waited for by the caller.
struct Call {
  // The parameter named record shadows the member, so the body must use this->record for the
  // member. The initializer list still names the member, which is filled before any request
  // starts.
  Call(MondrelClient &client, Request request, const GlobalVars &session,
       const QJsonObject &record = registration(u"maria"_s, u"Απλός χρήστης"_s))
      : record(std::make_shared<CallbackRecord>()) {
    switch (request) {
      case Request::GetUsers:
        client.getUsers(session, &context, recordInto(this->record));
        break;
      case Request::RegisterUser:
        client.registerUser(session, record, &context, recordInto(this->record));
        break;
      case Request::DeleteUser:
        // Deletion always targets "maria", the same user the round trip registers.
        client.deleteUserCallback(session, u"maria"_s, &context, recordInto(this->record));
        break;
    }
  }
  // Handed to every request as its context object; it lives exactly as long as the Call.
  QObject context;
  std::shared_ptr<CallbackRecord> record;
};

// A client over a real transport to `serverAddress`.
struct Client {
  // Members are built in declaration order, so each exists before it is handed on: the transport
  // gets the manager, the API client the transport, and the user client the API client.
  explicit Client(const QString &serverAddress, const QString &probeHost = u"localhost"_s)
      : transport(&manager), api(&transport, settingsFor(serverAddress, probeHost)), users(api) {}
  // Test settings for the address with only the connectivity probe host replaced. Pointing it at
  // an unresolvable host is how the offline rows make the client see no network.
  static AppSettings settingsFor(const QString &address, const QString &probeHost) {
    AppSettings settings = testSettings(address);
    settings.connectivityProbeHost = probeHost;
    return settings;
  }
  QNetworkAccessManager manager;
  QtTransport transport;
  ApiClient api;
  MondrelClient users;
};

}  // namespace

class TestUserRequests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Only the exact form labels for a plain user and an administrator are mapped to "user" and
  // "admin". Every other text is sent as "admin", including an empty one, a trailing blank, a
  // different capital letter, or the server's own word "user".
  void rolesTranslate_data() {
    QTest::addColumn<QString>("formRole");
    QTest::addColumn<QString>("sent");
    QTest::newRow("plain user") << u"Απλός χρήστης"_s << u"user"_s;
    QTest::newRow("administrator") << u"Διαχειριστής"_s << u"admin"_s;
    QTest::newRow("empty") << QString() << u"admin"_s;
    QTest::newRow("trailing blank") << u"Απλός χρήστης "_s << u"admin"_s;
    QTest::newRow("capitalised") << u"Απλός Χρήστης"_s << u"admin"_s;
    QTest::newRow("server's own word") << u"user"_s << u"admin"_s;
  }
  // The body carries the translated role, the other texts as given, in the
  // server's order, and nothing else.
  void rolesTranslate() {
    QFETCH(QString, formRole);
    QFETCH(QString, sent);
    ScriptedHttpServer server;
    // One 201 success is queued for the single request this test expects.
    server.enqueue(Response::json(201, QJsonObject{{u"code"_s, u"success"_s}}));
    Client client(server.address());
    QJsonObject record = registration(u"maria"_s, formRole);
    // A key the server does not take; the expected body shows it is dropped.
    record.insert(u"extra"_s, u"not sent"_s);
    Call call(client.users, Request::RegisterUser, sessionWithToken(), record);
    QTRY_COMPARE(call.record->calls, 1);
    QVERIFY2(call.record->result.ok, qPrintable(call.record->result.error));

    QCOMPARE(server.requests().size(), 1);
    const ScriptedHttpServer::Request &request = server.requests().first();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/api/auth/register");
    QCOMPARE(request.header("Authorization"), "Bearer tok-1");
    QCOMPARE(request.header("Content-Type"), "application/json; charset=UTF-8");
    // The body uses a fixed key order: username, password, confirm_password, name, surname,
    // office, role. Each quote in the password appears escaped as \" in the JSON, and only the
    // role value differs between rows.
    const QByteArray expected =
        u"{\"username\":\"maria\",\"password\":\"κωδ \\\"1\\\"\","
        u"\"confirm_password\":\"κωδ \\\"1\\\"\",\"name\":\"Μαρία\",\"surname\":\"Παππά\","
        u"\"office\":\"Χαλάνδρι\",\"role\":\"%1\"}"_s.arg(sent)
            .toUtf8();
    QCOMPARE(request.body, expected);
  }

  // Each row spoils one required field. There is one row per key of the form, plus a number given
  // as the name and a null office.
  void incompleteRegistrationSendsNothing_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");  // undefined: the key is missing
    for (const char *key :
         {"username", "password", "confirm_password", "name", "surname", "office", "role"}) {
      QTest::addRow("%s missing", key) << QString::fromLatin1(key) << QJsonValue();
    }
    QTest::newRow("number as name") << u"name"_s << QJsonValue(7);
    QTest::newRow("null office") << u"office"_s << QJsonValue(QJsonValue::Null);
  }
  void incompleteRegistrationSendsNothing() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    ScriptedHttpServer server;
    Client client(server.address());
    QJsonObject record = registration(u"maria"_s, u"Διαχειριστής"_s);
    if (value.isUndefined()) {
      record.remove(key);
    } else {
      record.insert(key, value);
    }
    Call call(client.users, Request::RegisterUser, sessionWithToken(), record);
    QTRY_COMPARE(call.record->calls, 1);
    // The client fails locally with the registration's generic error instead of sending the form.
    QCOMPARE(call.record->result.error, u"Άγνωστο σφάλμα 012"_s);
    // A short pause gives any request that was started anyway time to reach the server before the
    // empty check.
    QTest::qWait(50);
    QVERIFY(server.requests().isEmpty());
  }

  void deletionSendsTheName() {
    ScriptedHttpServer server;
    server.enqueue(Response::json(201, QJsonObject{{u"code"_s, u"success"_s}}));
    Client client(server.address());
    Call call(client.users, Request::DeleteUser, sessionWithToken());
    QTRY_COMPARE(call.record->calls, 1);
    QVERIFY(call.record->result.ok);
    QCOMPARE(server.requests().first().path, "/api/auth/delete");
    QCOMPARE(server.requests().first().method, "POST");
    // The deletion body holds the username and nothing else.
    QCOMPARE(server.requests().first().body, R"({"username":"maria"})");
  }

  // Each row pairs a request with one scripted reply and the expected error text, where empty
  // means success. Listing succeeds only on 200, while registration and deletion succeed only on
  // 201; the other status counts as a failure for each.
  void replies_data() {
    QTest::addColumn<int>("request");
    QTest::addColumn<ScriptedHttpServer::Response>("response");
    QTest::addColumn<QString>("error");  // empty: the decoded reply is delivered
    const QJsonObject success{{u"code"_s, u"success"_s}};
    const auto refusal = [](int status, const QString &text) {
      return Response::json(status, QJsonObject{{u"description"_s, text}});
    };
    const int get = int(Request::GetUsers);
    const int reg = int(Request::RegisterUser);
    const int del = int(Request::DeleteUser);

    QTest::newRow("list") << get << Response::json(200, success) << QString();
    QTest::newRow("list, 403") << get << refusal(403, u"action allowed only for admin"_s)
                               << u"Άγνωστο σφάλμα 015"_s;
    QTest::newRow("list, 201") << get << Response::json(201, success) << u"Άγνωστο σφάλμα 015"_s;
    QTest::newRow("list, not JSON")
        << get << Response::text(200, "<html>") << u"Άγνωστο σφάλμα 016"_s;

    QTest::newRow("register") << reg << Response::json(201, success) << QString();
    // A 201 is enough for registration even when the body's code says "error"; the decoded body is
    // delivered unchanged.
    QTest::newRow("register, code error")
        << reg << Response::json(201, QJsonObject{{u"code"_s, u"error"_s}}) << QString();
    QTest::newRow("register, 200")
        << reg << Response::json(200, success) << u"Άγνωστο σφάλμα 012"_s;
    // Known refusals are matched on the exact description text. A capital letter or a missing full
    // stop therefore falls back to the generic error, as the rows below show.
    QTest::newRow("register, taken")
        << reg << refusal(409, u"there was a problem with the registration."_s)
        << registrationProblem;
    QTest::newRow("register, not admin")
        << reg << refusal(403, u"only the admin can register new users."_s) << onlyAdminRegisters;
    QTest::newRow("register, text in other case")
        << reg << refusal(400, u"There was a problem with the registration."_s)
        << u"Άγνωστο σφάλμα 012"_s;
    QTest::newRow("register, no full stop")
        << reg << refusal(400, u"there was a problem with the registration"_s)
        << u"Άγνωστο σφάλμα 012"_s;
    QTest::newRow("register, unknown text")
        << reg << refusal(500, u"internal error"_s) << u"Άγνωστο σφάλμα 012"_s;
    QTest::newRow("register, refusal not JSON")
        << reg << Response::text(502, "Bad Gateway") << u"Άγνωστο σφάλμα 012"_s;
    QTest::newRow("register, success not JSON")
        << reg << Response::text(201, "ok") << u"Άγνωστο σφάλμα 012"_s;
    // This description yields the unreachable-server text rather than the registration's generic
    // error.
    QTest::newRow("register, server unreachable")
        << reg << refusal(503, u"XMLHttpRequest error."_s)
        << u"Αδύνατη επικοινωνία με τον σέρβερ.\nΠροσπαθήστε ξανά αργότερα."_s;
    // The server closes the connection without any reply.
    QTest::newRow("register, closed")
        << reg << Response::closeWithoutReply() << u"Άγνωστο σφάλμα 012"_s;

    QTest::newRow("delete") << del << Response::json(201, success) << QString();
    QTest::newRow("delete, not admin")
        << del << refusal(403, u"action allowed only for admin"_s) << onlyAdmin;
    QTest::newRow("delete, 200") << del << Response::json(200, success)
                                 << u"Άγνωστο σφάλμα 01209"_s;
    // Deletion recognises only the admin-only refusal. Any other description, or one that is not
    // text, gives deletion's generic error.
    QTest::newRow("delete, last admin")
        << del << refusal(409, u"the last administrator cannot be deleted."_s)
        << u"Άγνωστο σφάλμα 01209"_s;
    QTest::newRow("delete, description not text")
        << del << Response::json(400, QJsonObject{{u"description"_s, 4}})
        << u"Άγνωστο σφάλμα 01209"_s;
  }
  void replies() {
    QFETCH(int, request);
    QFETCH(ScriptedHttpServer::Response, response);
    QFETCH(QString, error);
    ScriptedHttpServer server;
    server.enqueue(response);
    Client client(server.address());
    Call call(client.users, Request(request), sessionWithToken());
    QTRY_COMPARE(call.record->calls, 1);
    const ApiResult &result = call.record->result;
    if (error.isEmpty()) {
      QVERIFY2(result.ok, qPrintable(result.error));
      // On success the value is the reply body parsed as a JSON object, for example
      // {"code":"success"}.
      QCOMPARE(result.value, QJsonValue(QJsonDocument::fromJson(response.body).object()));
    } else {
      QVERIFY(!result.ok);
      QCOMPARE(result.error, error);
    }
    // After a short wait the count is checked again, so a callback that fires twice fails the row.
    QTest::qWait(20);
    QCOMPARE(call.record->calls, 1);
  }

  void nothingSentWithoutTokenOrNetwork_data() {
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("error");
    const QString noNetwork =
        u"Αποτυχία σύνδεσης στο δίκτυο.\nΕλέγξτε την σύνδεσή σας και προσπαθήστε ξανά"_s;
    // Without a token each request fails with its own generic error. Offline, all three give the
    // same network message.
    QTest::newRow("list, no token") << int(Request::GetUsers) << true << u"Άγνωστο σφάλμα 016"_s;
    QTest::newRow("register, no token")
        << int(Request::RegisterUser) << true << u"Άγνωστο σφάλμα 012"_s;
    QTest::newRow("delete, no token")
        << int(Request::DeleteUser) << true << u"Άγνωστο σφάλμα 01209"_s;
    QTest::newRow("list, offline") << int(Request::GetUsers) << false << noNetwork;
    QTest::newRow("register, offline") << int(Request::RegisterUser) << false << noNetwork;
    QTest::newRow("delete, offline") << int(Request::DeleteUser) << false << noNetwork;
  }
  void nothingSentWithoutTokenOrNetwork() {
    QFETCH(int, request);
    QFETCH(bool, online);
    QFETCH(QString, error);
    ScriptedHttpServer server;
    Client client(server.address(), online ? u"localhost"_s : unresolvableHost);
    // Offline with a token: the connectivity check alone decides.
    Call call(client.users, Request(request), online ? GlobalVars() : sessionWithToken());
    QTRY_COMPARE(call.record->calls, 1);
    QCOMPARE(call.record->result.error, error);
    QTest::qWait(50);
    QVERIFY(server.requests().isEmpty());
  }

  // Register, list, sign in as the new user, delete; the deleted user can
  // no longer sign in, and a plain user gets the Greek refusals.
  void referenceServerRoundTrip() {
    // The reference server starts with one administrator; every other user is created through the
    // client under test.
    ReferenceServer reference;
    QVERIFY2(
        reference.addUser(u"root"_s, u"ριζα-1"_s, u"Ρίζα"_s, u"Αρχική"_s, u"Αγρίνιο"_s, u"admin"_s),
        qPrintable(reference.errorString()));
    QVERIFY2(reference.start(), qPrintable(reference.errorString()));
    Client client(reference.address());
    ReportTrackingClient logins(client.api);
    // Signs in through the login client and fills session. On a 20-second timeout it returns a
    // default ApiResult instead of waiting forever.
    const auto signIn = [&](const QString &user, const QString &password, GlobalVars &session) {
      auto record = std::make_shared<CallbackRecord>();
      QObject context;
      logins.doLogin(session, user, password, &context, recordInto(record));
      if (!QTest::qWaitFor([&] { return record->calls == 1; }, 20000)) return ApiResult();
      return record->result;
    };
    // Waits up to 20 seconds for the call's callback. A false result fails the QVERIFY around it.
    const auto wait = [](Call &call) {
      return QTest::qWaitFor([&] { return call.record->calls == 1; }, 20000);
    };

    GlobalVars admin;
    QVERIFY(signIn(u"root"_s, u"ριζα-1"_s, admin).ok);

    Call registered(client.users, Request::RegisterUser, admin,
                    registration(u"maria"_s, u"Απλός χρήστης"_s));
    QVERIFY(wait(registered));
    QVERIFY2(registered.record->result.ok, qPrintable(registered.record->result.error));
    QCOMPARE(registered.record->result.value[u"code"_s].toString(), u"success"_s);

    // Registering the same username again, even with another role, gives the
    // duplicate-registration refusal.
    Call again(client.users, Request::RegisterUser, admin,
               registration(u"maria"_s, u"Διαχειριστής"_s));
    QVERIFY(wait(again));
    QCOMPARE(again.record->result.error, registrationProblem);

    Call listed(client.users, Request::GetUsers, admin);
    QVERIFY(wait(listed));
    QVERIFY2(listed.record->result.ok, qPrintable(listed.record->result.error));
    // The users sit under "data": the administrator first, then maria. Her entry has exactly the
    // five listed keys, so no password, and her role is the server's word "user".
    const QJsonArray users = listed.record->result.value[u"data"_s].toArray();
    QCOMPARE(users.size(), 2);
    QCOMPARE(users[1].toObject(), (QJsonObject{{u"username"_s, u"maria"_s},
                                               {u"name"_s, u"Μαρία"_s},
                                               {u"surname"_s, u"Παππά"_s},
                                               {u"role"_s, u"user"_s},
                                               {u"office"_s, u"Χαλάνδρι"_s}}));

    GlobalVars maria;
    const ApiResult marias = signIn(u"maria"_s, u"κωδ \"1\""_s, maria);
    QVERIFY2(marias.ok, qPrintable(marias.error));
    // Signing in reports the role as stored by the server.
    QCOMPARE(marias.value[u"role"_s].toString(), u"user"_s);

    // Under maria's plain-user session, registration and deletion get the Greek admin-only
    // refusals, while listing gets only the list's generic error.
    Call refusedRegistration(client.users, Request::RegisterUser, maria,
                             registration(u"nikos"_s, u"Διαχειριστής"_s));
    QVERIFY(wait(refusedRegistration));
    QCOMPARE(refusedRegistration.record->result.error, onlyAdminRegisters);
    Call refusedDeletion(client.users, Request::DeleteUser, maria);
    QVERIFY(wait(refusedDeletion));
    QCOMPARE(refusedDeletion.record->result.error, onlyAdmin);
    Call refusedList(client.users, Request::GetUsers, maria);
    QVERIFY(wait(refusedList));
    QCOMPARE(refusedList.record->result.error, u"Άγνωστο σφάλμα 015"_s);

    // Call always deletes "maria", so here the administrator removes her.
    Call deleted(client.users, Request::DeleteUser, admin);
    QVERIFY(wait(deleted));
    QVERIFY2(deleted.record->result.ok, qPrintable(deleted.record->result.error));

    GlobalVars after;
    // After deletion, her name and password give the wrong-credentials message.
    QCOMPARE(signIn(u"maria"_s, u"κωδ \"1\""_s, after).error, u"Λάθος όνομα ή κωδικός χρήστη"_s);
    // Her open session ended with the deletion.
    Call lateList(client.users, Request::RegisterUser, maria, registration(u"x"_s, u""_s));
    QVERIFY(wait(lateList));
    // A request made under her old token now fails with the registration's generic error.
    QCOMPARE(lateList.record->result.error, u"Άγνωστο σφάλμα 012"_s);

    Call relisted(client.users, Request::GetUsers, admin);
    QVERIFY(wait(relisted));
    // The deleted user stays in the list at the same index, with the role "deleted", which is the
    // role UserListModel leaves out of its rows.
    QCOMPARE(relisted.record->result.value[u"data"_s][1][u"role"_s].toString(), u"deleted"_s);
  }
};

QTEST_GUILESS_MAIN(TestUserRequests)
#include "test_user_requests.moc"

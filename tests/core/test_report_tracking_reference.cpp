// The report-tracking requests against the real reference server.
#include "core/services/error_codes.h"
#include "core/services/report_tracking_client.h"
#include "network/qt_transport.h"

#include "support/api_test_support.h"
#include "support/reference_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The two offices of the test users. Maria works at chalandri, and eleni and the administrator
// work at agrinio.
const QString chalandri = u"Χαλάνδρι"_s;
const QString agrinio = u"Αγρίνιο"_s;

// A row as the server lists it, with the key protocol_number. Notes default to an empty string,
// because listed rows always carry that key.
QJsonObject dailyRow(const QString &number, const QString &user, const QString &office,
                     const QString &date, const QString &notes = {}) {
  return {{u"protocol_number"_s, number},
          {u"username"_s, user},
          {u"office"_s, office},
          {u"date"_s, date},
          {u"notes"_s, notes}};
}

// A record as submitDailyTracking takes it, with the camelCase key protocolNumber. The client
// renames that key before sending.
QJsonObject newRecord(const QString &number, const QString &user, const QString &office,
                      const QString &date, const QString &notes = {}) {
  return {{u"protocolNumber"_s, number},
          {u"username"_s, user},
          {u"office"_s, office},
          {u"date"_s, date},
          {u"notes"_s, notes}};
}

// The protocol_number of each row under "data", in the order the server gave them. A missing field
// gives an empty string.
QStringList numbersOf(const ApiResult &result) {
  QStringList numbers;
  for (const QJsonValue &row : result.value.toObject().value(u"data"_s).toArray()) {
    numbers.append(row.toObject().value(u"protocol_number"_s).toString());
  }
  return numbers;
}

}  // namespace

class TestReportTrackingReference : public QObject {
  Q_OBJECT

 private:
  // The server is created in initTestCase, and every test function after it shares it. The numbers
  // used differ per test (7000001, 8000001…, 9000001…) so that earlier tests do not disturb later
  // ones.
  std::unique_ptr<ReferenceServer> m_server;
  QNetworkAccessManager m_manager;
  // Declared after m_manager because it keeps a pointer to it. Members are built in declaration
  // order and destroyed in reverse.
  QtTransport m_transport{&m_manager};
  std::unique_ptr<ApiClient> m_api;
  std::unique_ptr<ReportTrackingClient> m_client;
  // Sessions filled by signIn in initTestCase. Each holds the token of one user.
  GlobalVars m_maria;
  GlobalVars m_eleni;
  GlobalVars m_admin;

  // Runs one request through `call` and waits for its result.
  template <typename Call>
  ApiResult run(Call call) {
    // The context object only lives for the wait. The record is shared, so the callback has a live
    // place to write to.
    QObject context;
    auto record = std::make_shared<CallbackRecord>();
    call(&context, recordInto(record));
    // Spins the event loop for up to 15 s until the callback has run exactly once. A timeout
    // becomes a failed ApiResult, not a hang.
    if (!QTest::qWaitFor([&] { return record->calls == 1; }, 15000)) {
      return ApiResult::failure(u"no answer within 15 s"_s);
    }
    return record->result;
  }

  bool signIn(GlobalVars &session, const QString &user, const QString &password) {
    const ApiResult result = run([&](QObject *context, ApiCallback done) {
      m_client->doLogin(session, user, password, context, std::move(done));
    });
    // Success needs both an ok result and a token that doLogin stored into the session.
    return result.ok && !session.token.isEmpty();
  }

 private Q_SLOTS:
  void initTestCase() {
    m_server = std::make_unique<ReferenceServer>();
    // Users must be added before start(). Two are ordinary users in different offices, and root is
    // the administrator.
    QVERIFY(m_server->addUser(u"maria"_s, u"pw-maria"_s, u"Μαρία"_s, u"Π"_s, chalandri, u"user"_s));
    QVERIFY(m_server->addUser(u"eleni"_s, u"pw-eleni"_s, u"Ελένη"_s, u"Κ"_s, agrinio, u"user"_s));
    QVERIFY(m_server->addUser(u"root"_s, u"pw-root"_s, u"Ρ"_s, u"Ρ"_s, agrinio, u"admin"_s));
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    // The client is built only after start(), because testSettings needs the server's address.
    m_api = std::make_unique<ApiClient>(&m_transport, testSettings(m_server->address()));
    m_client = std::make_unique<ReportTrackingClient>(*m_api);
    QVERIFY(signIn(m_maria, u"maria"_s, u"pw-maria"_s));
    QVERIFY(signIn(m_eleni, u"eleni"_s, u"pw-eleni"_s));
    QVERIFY(signIn(m_admin, u"root"_s, u"pw-root"_s));
  }

  // Register, register again, list, history: the daily road of one number.
  void dailyRoad() {
    // Submits as maria and waits for the answer.
    const auto submit = [&](const QJsonObject &record) {
      return run([&](QObject *context, ApiCallback done) {
        m_client->submitDailyTracking(m_maria, record, context, std::move(done));
      });
    };
    const QString number = u"12345678901234567"_s;
    const ApiResult first =
        submit(newRecord(number, u"maria"_s, chalandri, u"14/12/2026"_s, u"σημείωση"_s));
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(first.value.toObject().value(u"code"_s).toString(), u"success"_s);
    // An identical second submission succeeds but reports "nothing changed", and it adds no
    // history entry.
    const ApiResult again =
        submit(newRecord(number, u"maria"_s, chalandri, u"14/12/2026"_s, u"σημείωση"_s));
    QCOMPARE(again.value.toObject().value(u"description"_s).toString(), u"nothing changed"_s);
    QVERIFY(submit(newRecord(number, u"maria"_s, chalandri, u"15/12/2026"_s)).ok);

    const ApiResult list = run([&](QObject *context, ApiCallback done) {
      m_client->getDailyTracking(m_maria, context, std::move(done));
    });
    QVERIFY2(list.ok, qPrintable(list.error));
    // The list shows the latest submission, dated 15/12 with empty notes, as its first row. The
    // earlier notes are not carried over.
    QCOMPARE(list.value.toObject().value(u"data"_s).toArray().first().toObject(),
             dailyRow(number, u"maria"_s, chalandri, u"15/12/2026"_s));
    // Another office does not list it, but sees its history.
    const ApiResult elenis = run([&](QObject *context, ApiCallback done) {
      m_client->getDailyTracking(m_eleni, context, std::move(done));
    });
    QVERIFY(elenis.ok);
    // Eleni's office is agrinio, so maria's number from chalandri is not in her list.
    QVERIFY(!numbersOf(elenis).contains(number));
    const ApiResult history = run([&](QObject *context, ApiCallback done) {
      m_client->dailyTrackingHistory(m_eleni, number, context, std::move(done));
    });
    QVERIFY2(history.ok, qPrintable(history.error));
    // The history holds two entries, oldest first: 14/12 with the notes, then 15/12. The repeated
    // submission is not among them.
    QCOMPARE(history.value.toObject().value(u"data"_s).toArray(),
             (QJsonArray{dailyRow(number, u"maria"_s, chalandri, u"14/12/2026"_s, u"σημείωση"_s),
                         dailyRow(number, u"maria"_s, chalandri, u"15/12/2026"_s)}));

    // A refusal of the server arrives as the request's status text.
    const ApiResult foreign = submit(newRecord(number, u"maria"_s, agrinio, u"15/12/2026"_s));
    // Maria submits for the agrinio office. The failure text is submitDailyTracking's status text,
    // not a message taken from the server's body.
    QCOMPARE(foreign.error, u"Άγνωστο σφάλμα 001"_s);
  }

  void historyOfUnknownNumbersIsEmpty() {
    const ApiResult daily = run([&](QObject *context, ApiCallback done) {
      m_client->dailyTrackingHistory(m_maria, u"0000000"_s, context, std::move(done));
    });
    QVERIFY2(daily.ok, qPrintable(daily.error));
    // An unknown number gives "data" as an empty array, neither missing nor null. The same holds
    // for the box history.
    QCOMPARE(daily.value.toObject().value(u"data"_s), QJsonValue(QJsonArray()));
    const ApiResult box = run([&](QObject *context, ApiCallback done) {
      m_client->boxTrackingHistory(m_maria, u"0000000"_s, context, std::move(done));
    });
    QVERIFY2(box.ok, qPrintable(box.error));
    QCOMPARE(box.value.toObject().value(u"data"_s), QJsonValue(QJsonArray()));
  }

  // Administrators only: others get the table's Greek message.
  void exportListIsForAdministrators() {
    const ApiResult refused = run([&](QObject *context, ApiCallback done) {
      m_client->getDailyTrackingAll(m_maria, context, std::move(done));
    });
    // A non-administrator gets the mapped message for the server's admin-only refusal.
    QCOMPARE(refused.error, u"Μόνο ένας διαχειριστής μπορεί να εκτέλεσει αυτή την ενέργεια"_s);
    const ApiResult noToken = run([&](QObject *context, ApiCallback done) {
      GlobalVars stranger;
      stranger.token = u"not-a-token"_s;
      m_client->getDailyTrackingAll(stranger, context, std::move(done));
    });
    // A token the server does not know gets no mapped message, only getDailyTrackingAll's fallback
    // text 015.
    QCOMPARE(noToken.error, u"Άγνωστο σφάλμα 015"_s);

    const QString number = u"7000001"_s;
    QVERIFY(run([&](QObject *context, ApiCallback done) {
              m_client->submitDailyTracking(
                  m_eleni, newRecord(number, u"eleni"_s, agrinio, u"15/12/2026"_s), context,
                  std::move(done));
            }).ok);
    const ApiResult all = run([&](QObject *context, ApiCallback done) {
      m_client->getDailyTrackingAll(m_admin, context, std::move(done));
    });
    QVERIFY2(all.ok, qPrintable(all.error));
    // A number eleni submitted appears in the administrator's full list.
    QVERIFY(numbersOf(all).contains(number));

    // Once its box has a date, the number leaves the list.
    const QJsonArray sent{QJsonObject{{u"protocol_number"_s, number},
                                      {u"username"_s, u"eleni"_s},
                                      {u"delivery_from"_s, agrinio},
                                      {u"delivery_to"_s, u"Αθήνα"_s},
                                      {u"date"_s, u"15-12-2026"_s},
                                      {u"notes"_s, QString()}}};
    QVERIFY(run([&](QObject *context, ApiCallback done) {
              m_client->submitBoxTrackingMany(m_eleni, sent, context, std::move(done));
            }).ok);
    const ApiResult after = run([&](QObject *context, ApiCallback done) {
      m_client->getDailyTrackingAll(m_admin, context, std::move(done));
    });
    QVERIFY2(after.ok, qPrintable(after.error));
    // After the box entry with a date, the number is gone from the administrator's list.
    QVERIFY(!numbersOf(after).contains(number));
  }

  // Import-like bulk send, then the box edit and save as the box page does it.
  void boxRoad() {
    QJsonArray imported;
    for (const QString &number : {u"8000001"_s, u"8000002"_s, u"RQ00000000008003"_s}) {
      // A null date means the box has no delivery date yet, so all three stay pending until
      // edited.
      imported.append(QJsonObject{{u"protocol_number"_s, number},
                                  {u"username"_s, u"maria"_s},
                                  {u"delivery_from"_s, chalandri},
                                  {u"delivery_to"_s, u"Αθήνα"_s},
                                  {u"date"_s, QJsonValue::Null},
                                  {u"notes"_s, QString()}});
    }
    const ApiResult saved = run([&](QObject *context, ApiCallback done) {
      m_client->submitBoxTrackingMany(m_maria, imported, context, std::move(done));
    });
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(saved.value.toObject().value(u"code"_s).toString(), u"success"_s);

    const ApiResult loaded = run([&](QObject *context, ApiCallback done) {
      m_client->getBoxTracking(m_maria, context, std::move(done));
    });
    QVERIFY2(loaded.ok, qPrintable(loaded.error));
    // Listed newest first, which is the reverse of the order sent.
    QCOMPARE(numbersOf(loaded),
             (QStringList{u"RQ00000000008003"_s, u"8000002"_s, u"8000001"_s}));

    // The page sends rows back whole, with what it changed.
    QJsonObject edited = loaded.value.toObject().value(u"data"_s).toArray().at(1).toObject();
    edited[u"date"_s] = u"16-12-2026"_s;
    edited[u"delivery_to"_s] = u"Σάμος"_s;
    QVERIFY(run([&](QObject *context, ApiCallback done) {
              m_client->submitBoxTrackingMany(m_maria, QJsonArray{edited}, context,
                                              std::move(done));
            }).ok);
    const ApiResult pending = run([&](QObject *context, ApiCallback done) {
      m_client->getPendingBoxes(m_maria, context, std::move(done));
    });
    QVERIFY2(pending.ok, qPrintable(pending.error));
    // Only the edited, dated row leaves the pending list.
    QCOMPARE(numbersOf(pending), (QStringList{u"RQ00000000008003"_s, u"8000001"_s}));
    const ApiResult history = run([&](QObject *context, ApiCallback done) {
      m_client->boxTrackingHistory(m_eleni, u"8000002"_s, context, std::move(done));
    });
    QVERIFY2(history.ok, qPrintable(history.error));
    const QJsonArray entries = history.value.toObject().value(u"data"_s).toArray();
    // Another office sees both entries of 8000002. The first has the null date, and the second
    // equals the edited row exactly.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).toObject().value(u"date"_s), QJsonValue(QJsonValue::Null));
    QCOMPARE(entries.at(1).toObject(), edited);
  }

  // A bulk send with a malformed row stores nothing and fails with its status text.
  void bulkSendIsAllOrNothing() {
    // The second row's date uses dots, which the server refuses.
    QJsonArray rows{dailyRow(u"9000001"_s, u"maria"_s, chalandri, u"15/12/2026"_s),
                    dailyRow(u"9000002"_s, u"maria"_s, chalandri, u"15.12.2026"_s)};
    const ApiResult refused = run([&](QObject *context, ApiCallback done) {
      m_client->submitDailyTrackingMany(m_maria, rows, context, std::move(done));
    });
    // The whole request fails with the bulk status text 002, and the valid first row is not stored
    // either.
    QCOMPARE(refused.error, u"Άγνωστο σφάλμα 002"_s);
    const ApiResult list = run([&](QObject *context, ApiCallback done) {
      m_client->getDailyTracking(m_maria, context, std::move(done));
    });
    QVERIFY(!numbersOf(list).contains(u"9000001"_s));

    // With both dates valid, the same two rows are accepted and both appear in the list.
    rows[1] = dailyRow(u"9000002"_s, u"maria"_s, chalandri, u"15/12/2026"_s);
    const ApiResult accepted = run([&](QObject *context, ApiCallback done) {
      m_client->submitDailyTrackingMany(m_maria, rows, context, std::move(done));
    });
    QVERIFY2(accepted.ok, qPrintable(accepted.error));
    const ApiResult after = run([&](QObject *context, ApiCallback done) {
      m_client->getDailyTracking(m_maria, context, std::move(done));
    });
    QVERIFY(numbersOf(after).contains(u"9000001"_s) && numbersOf(after).contains(u"9000002"_s));

    // An empty list is sent and accepted.
    const ApiResult empty = run([&](QObject *context, ApiCallback done) {
      m_client->submitBoxTrackingMany(m_maria, QJsonArray(), context, std::move(done));
    });
    QVERIFY2(empty.ok, qPrintable(empty.error));
  }

  // A token the server does not know: each plain request's status text.
  void unknownTokenGivesStatusTexts() {
    GlobalVars stranger;
    // A well-formed token that the server never issued.
    stranger.token = u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_s;
    // Each plain request fails with its own status text, whatever the server says.
    QCOMPARE(run([&](QObject *c, ApiCallback d) {
               m_client->getDailyTracking(stranger, c, std::move(d));
             }).error,
             u"Άγνωστο σφάλμα 005"_s);
    QCOMPARE(run([&](QObject *c, ApiCallback d) {
               m_client->getBoxTracking(stranger, c, std::move(d));
             }).error,
             u"Άγνωστο σφάλμα 006"_s);
    QCOMPARE(run([&](QObject *c, ApiCallback d) {
               m_client->getPendingBoxes(stranger, c, std::move(d));
             }).error,
             u"Άγνωστο σφάλμα 016"_s);
    QCOMPARE(run([&](QObject *c, ApiCallback d) {
               m_client->boxTrackingHistory(stranger, u"1"_s, c, std::move(d));
             }).error,
             u"Άγνωστο σφάλμα 013"_s);
  }
};

QTEST_GUILESS_MAIN(TestReportTrackingReference)
#include "test_report_tracking_reference.moc"

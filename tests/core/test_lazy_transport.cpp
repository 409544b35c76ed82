/*
 * Tests LazyTransport, which loads the network module on first use. Building a client loads
 * nothing, and the first request loads the module from the given folder, so that a real login
 * against the shared reference server succeeds. With an empty folder, each request fails later
 * with the failure text it carries, and the load is attempted only once. A queued failure is
 * dropped when its context object has been destroyed. The reference server is started once in
 * initTestCase and shared by every test here.
 */
#include "core/services/error_codes.h"
#include "core/services/lazy_transport.h"
#include "core/services/report_tracking_client.h"

#include "support/api_test_support.h"
#include "support/reference_server.h"
#include "support/scripted_http_server.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The program's transport: the network module is loaded on the first
// request, from the folder given, and its absence turns into ordinary
// request failures.
class TestLazyTransport : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // The account is added before start, so it exists for every test in the file.
    QVERIFY2(m_reference.addUser(u"maria"_s, u"κωδικός 1"_s, u"Μαρία"_s, u"Παππά"_s,
                                 u"Χαλάνδρι"_s, u"user"_s),
             qPrintable(m_reference.errorString()));
    QVERIFY2(m_reference.start(), qPrintable(m_reference.errorString()));
  }

  void loadsTheModuleOnTheFirstRequestAndLogsIn() {
    // The build supplies this folder, which holds the network module.
    LazyTransport transport(QStringLiteral(CORVANE_NETWORK_MODULE_DIR));
    ApiClient api(&transport, testSettings(m_reference.address()));
    ReportTrackingClient client(api);
    QVERIFY(!transport.isLoaded());  // nothing loaded by making the client

    GlobalVars session;
    QObject context;
    auto record = std::make_shared<CallbackRecord>();
    client.doLogin(session, u"maria"_s, u"κωδικός 1"_s, &context, recordInto(record));
    // The module is already loaded right after doLogin returns, while the callback is still
    // pending, so the load happens inside the first request call.
    QVERIFY(transport.isLoaded());
    QCOMPARE(record->calls, 0);
    // The long timeout covers a real round trip to the reference server.
    QTRY_COMPARE_WITH_TIMEOUT(record->calls, 1, 15000);
    QVERIFY2(record->result.ok, qPrintable(record->result.error));
    QCOMPARE(record->result.value[u"office"_s].toString(), u"Χαλάνδρι"_s);
    QVERIFY(!session.token.isEmpty());
  }

  // Which request meets a missing module, and the message it ends with.
  void withoutTheModuleRequestsFailWithTheirOwnMessages_data() {
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("message");
    QTest::newRow("login") << true << Messages::loginUnknown;
    QTest::newRow("table request") << false << u"Αποτυχία λήψης"_s;
  }
  void withoutTheModuleRequestsFailWithTheirOwnMessages() {
    QFETCH(bool, login);
    QFETCH(QString, message);
    QTemporaryDir empty;
    // An empty temporary folder holds no module, so the load fails.
    LazyTransport transport(empty.path());
    ApiClient api(&transport, testSettings(m_reference.address()));
    ReportTrackingClient client(api);
    GlobalVars session;
    session.token = u"tok"_s;
    QObject context;
    auto record = std::make_shared<CallbackRecord>();

    // Exactly one load warning is expected per row; QtTest fails the row if it never appears.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^cannot load the network module: "_s));
    if (login) {
      // The login path adds its own warning, which starts with the load failure.
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Login failed: cannot load"_s));
      client.doLogin(session, u"maria"_s, u"κωδικός 1"_s, &context, recordInto(record));
    } else {
      api.send({"GET", u"/api/x"_s, RequestPattern::Plain, 200, u"Λάθος κατάσταση"_s, message},
               session, {}, &context, recordInto(record));
    }
    // The failure is delivered from the event loop and never from inside send or doLogin.
    QCOMPARE(record->calls, 0);  // never synchronously
    QTRY_COMPARE(record->calls, 1);
    QVERIFY(!record->result.ok);
    // Not the no-network message: the network is not what is missing.
    QCOMPARE(record->result.error, message);
    QVERIFY(!transport.isLoaded());
    // The remembered load error names the module by LazyTransport::moduleName.
    QVERIFY(transport.loadError().contains(QLatin1String(LazyTransport::moduleName)));

    // Tried once: a second request fails the same way without a second warning.
    auto again = std::make_shared<CallbackRecord>();
    // This request carries failure text "F", and the test expects exactly "F", so the stored load
    // failure is reported through each request's own text.
    api.send({"GET", u"/api/x"_s, RequestPattern::Plain, 200, u"S"_s, u"F"_s}, session, {},
             &context, recordInto(again));
    QTRY_COMPARE(again->calls, 1);
    QCOMPARE(again->result.error, u"F"_s);
  }

  // The context goes out of scope before any event runs, so the queued failure has no receiver
  // left.
  void withoutTheModuleNothingRunsForADestroyedContext() {
    QTemporaryDir empty;
    LazyTransport transport(empty.path());
    ApiClient api(&transport, testSettings(m_reference.address()));
    GlobalVars session;
    session.token = u"tok"_s;
    auto record = std::make_shared<CallbackRecord>();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^cannot load the network module: "_s));
    {
      QObject context;
      api.send({"GET", u"/api/x"_s, RequestPattern::Plain, 200, u"S"_s, u"F"_s}, session, {},
               &context, recordInto(record));
    }
    // The 50 ms wait and the extra event pass give any queued delivery time to run, and the call
    // count must still be zero.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(record->calls, 0);
  }

 private:
  // Shared by all tests; it is started in initTestCase.
  ReferenceServer m_reference;
};

QTEST_GUILESS_MAIN(TestLazyTransport)
#include "test_lazy_transport.moc"

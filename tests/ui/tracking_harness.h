/*
 * Builds for a test the chain a report-tracking page needs: a Qt transport, an API client for the
 * given server, a tracking client over that, a router over a bare window, and the AppContext that
 * bundles these with the session globals. The constructor marks the session as signed in, and
 * login can replace that with a real server reply. show parents a page to the window. The dialog
 * helpers find the topmost ModalOverlay over the window and look up its widgets by object name.
 */
#pragma once

#include "core/global_vars.h"
#include "core/services/api_client.h"
#include "core/services/report_tracking_client.h"
#include "network/qt_transport.h"
#include "support/api_test_support.h"
#include "ui/app_context.h"
#include "ui/dialogs/modal_overlay.h"
#include "ui/router.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

// A window and the services a report-tracking page is made with, talking to
// the server at `serverAddress`.
class TrackingHarness {
 public:
  explicit TrackingHarness(const QString &serverAddress)
      : api(&transport, testSettings(serverAddress)),
        client(api),
        router(&window),
        context{globalVars, api, client, router} {
    // Sets a signed-in session with a token so pages can be built without a server login.
    globalVars.loggedUserName = QStringLiteral("maria");
    globalVars.loggedUserOffice = QStringLiteral("Χίος");
    globalVars.token = QStringLiteral("token-1");
    globalVars.isLoggedIn = true;
    window.setObjectName(QStringLiteral("mainWindow"));
  }
  ~TrackingHarness() {
    ModalOverlay::closeAll(&window);
    // The pages handed to show are deleted here, while the router, clients and transport still
    // exist, because members are destroyed only after this body runs.
    qDeleteAll(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
  }

  // Logs in through the real request; true when the server took it.
  bool login(const QString &user, const QString &password) {
    bool done = false, ok = false;
    // The callback sets done and ok through references. qWaitFor keeps the event loop running so
    // the reply can arrive, for up to 15 seconds.
    client.doLogin(globalVars, user, password, &window, [&](const ApiResult &result) {
      done = true;
      ok = result.ok;
      if (ok) {
        const QJsonObject reply = result.value.toObject();
        globalVars.loggedUserName = user;
        globalVars.loggedUserOffice = reply.value(QStringLiteral("office")).toString();
        // isAdmin is true only when role is exactly "admin".
        globalVars.isAdmin = reply.value(QStringLiteral("role")).toString() == u"admin";
      }
    });
    return QTest::qWaitFor([&] { return done; }, 15000) && ok;
  }

  // Shows `page` filling the window.
  template <typename Page>
  Page *show(Page *page, QSize size = QSize(1400, 800)) {
    page->setParent(&window);
    window.resize(size);
    page->setGeometry(window.rect());
    window.show();
    page->show();
    // Returns null when the window never gets exposed.
    if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
    return page;
  }

  ModalOverlay *top() const { return ModalOverlay::topmost(&window); }
  // Returns the text of the label with this object name in the topmost dialog, or empty when there
  // is no dialog or no such label.
  QString topText(const char *label) const {
    ModalOverlay *dialog = top();
    auto *found = dialog ? dialog->findChild<QLabel *>(QLatin1String(label)) : nullptr;
    return found ? found->text() : QString();
  }
  // Presses "ΟΚ" of the topmost dialog.
  bool pressOk() {
    ModalOverlay *dialog = top();
    auto *ok = dialog ? dialog->findChild<QPushButton *>(QStringLiteral("okButton")) : nullptr;
    if (!ok) return false;
    ok->click();
    return true;
  }
  // Handles pending events so the grab shows the latest layout, then saves into the current
  // folder; the image format follows the suffix of name.
  bool save(const char *name) {
    QCoreApplication::processEvents();
    return window.grab().save(QDir::current().filePath(QLatin1String(name)));
  }

  // Members are built in declaration order. Each one exists before it is handed to a later one, as
  // transport to api and window to router.
  QtTransport transport;
  ApiClient api;
  ReportTrackingClient client;
  GlobalVars globalVars;
  QWidget window;
  Router router;
  AppContext context;
};

#pragma once

#include "core/app_settings.h"
#include "core/global_vars.h"
#include "core/services/api_client.h"
#include "core/services/lazy_transport.h"
#include "core/services/report_tracking_client.h"
#include "core/services/update_checker.h"
#include "core/updater.h"
#include "ui/app_context.h"
#include "ui/router.h"

#include <QWidget>
#include <memory>

// The whole program minus the event loop: session, services, window and the
// named screens "/login" and "/home". main() makes one; tests make their own.
class AppShell {
 public:
  static constexpr QSize startSize{600, 420};

  // Requests go through `transport` when given (tests), otherwise through
  // the network module, loaded on the first request. Updates are installed
  // into `installationFolder`; empty: the program's own installation
  // (Updater::installationFolderFor the executable's folder).
  explicit AppShell(const AppSettings &settings, Transport *transport = nullptr,
                    const QString &installationFolder = {},
                    Updater::Hooks updateHooks = Updater::processHooks());
  ~AppShell();

  // Opens the first screen ("/login") and shows the window: 600 x 420, also
  // its minimum, centred, titled "Corvane".
  void start();

  QWidget &window() { return m_window; }
  GlobalVars &globalVars() { return m_globalVars; }
  AppContext &context() { return m_context; }
  Router &router() { return m_router; }
  Updater &updater() { return m_updater; }

 private:
  QWidget m_window;
  LazyTransport m_networkModule;
  ApiClient m_api;
  ReportTrackingClient m_reportTracking;
  Updater m_updater;
  UpdateChecker m_updates;
  GlobalVars m_globalVars;
  Router m_router;
  AppContext m_context;
};

// Centres `window` on the screen it is on (the primary one before it is shown).
void centreOnScreen(QWidget &window);

/*
 * Wires the program together. The constructor picks one transport for both the API client and the
 * updater, builds the services, and registers a factory for each named screen that hands it the
 * shared context. start() opens the login screen, then sizes, centres and shows the window, and
 * leaves the window icon until after the first frame. The destructor removes the screens before
 * the members they refer to go away.
 */
#include "ui/app_shell.h"

#include "core/built_in_version.h"
#include "ui/after_first_frame.h"
#include "ui/app_icon.h"
#include "ui/screens/home.h"
#include "ui/screens/login.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

AppShell::AppShell(const AppSettings &settings, Transport *transport,
                   const QString &installationFolder, Updater::Hooks updateHooks)
    : m_api(transport ? transport : &m_networkModule, settings),
      m_reportTracking(m_api),
      m_updater(transport ? transport : &m_networkModule, settings,
                installationFolder.isEmpty()
                    ? Updater::installationFolderFor(QCoreApplication::applicationDirPath())
                    : installationFolder,
                std::move(updateHooks)),
      m_updates(m_api, m_updater, builtInVersion()),
      m_router(&m_window),
      m_context{m_globalVars, m_api, m_reportTracking, m_router, &m_updates} {
  m_window.setObjectName(QStringLiteral("mainWindow"));
  // Each navigation to a route calls its factory, so every visit gets a fresh screen built on the
  // same context.
  m_router.registerRoute(QStringLiteral("/login"), [this] { return new Login(m_context); });
  m_router.registerRoute(QStringLiteral("/home"), [this] { return new Home(m_context); });
}

AppShell::~AppShell() {
  // Screens hold references into the shell: delete them while it is whole.
  qDeleteAll(m_window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void AppShell::start() {
  m_router.pushReplacementNamed(QStringLiteral("/login"));
  m_window.setMinimumSize(startSize);
  m_window.resize(startSize);
  centreOnScreen(m_window);
  m_window.setWindowTitle(QStringLiteral("Corvane"));
  m_window.show();
  // For every window of the program, dialogs included; after the first frame,
  // which would otherwise wait for its images to be decoded and sent.
  afterFirstFrame(&m_window, [] { QGuiApplication::setWindowIcon(appIcon()); });
}

void centreOnScreen(QWidget &window) {
  // Uses the primary screen when the widget reports none; with no screen at all, the window stays
  // where it is.
  QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame rectangle includes the window decorations, so the whole window is centred and not
  // just its client area.
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

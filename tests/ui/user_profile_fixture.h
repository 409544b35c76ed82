#pragma once

#include "network/qt_transport.h"
#include "support/api_test_support.h"
#include "test_window.h"
#include "ui/app_shell.h"
#include "ui/dialogs/modal_overlay.h"
#include "ui/screens/home.h"
#include "ui/screens/landing_screen.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTest>
#include <memory>

// The program's window on the home screen of a signed-in administrator,
// with user administration open, talking to `serverAddress`.
class UserProfileFixture {
 public:
  explicit UserProfileFixture(const QString &serverAddress, bool admin = true,
                              const QString &token = QStringLiteral("tok-admin"))
      : m_transport(&m_manager), m_shell(testSettings(serverAddress), &m_transport) {
    GlobalVars &session = m_shell.globalVars();
    session.isLoggedIn = true;
    session.isAdmin = admin;
    session.loggedUserName = QStringLiteral("root");
    session.loggedUserOffice = QStringLiteral("Αγρίνιο");
    session.token = token;
    m_shell.start();
    m_shell.window().setMinimumSize(0, 0);
    m_shell.window().resize(1400, 820);
    m_shell.router().pushReplacementNamed(QStringLiteral("/home"));
    home()->selectModule(QStringLiteral("userManagement"));
  }
  ~UserProfileFixture() { ModalOverlay::closeAll(&m_shell.window()); }

  QWidget &window() { return m_shell.window(); }
  GlobalVars &session() { return m_shell.globalVars(); }
  Home *home() { return qobject_cast<Home *>(m_shell.router().currentScreen()); }
  LandingScreen *landing() { return qobject_cast<LandingScreen *>(home()->landingScreen()); }
  // Shows the tab at `index` and returns its page.
  template <class Page>
  Page *openTab(int index) {
    landing()->setCurrentIndex(index);
    return qobject_cast<Page *>(landing()->currentPage());
  }

  ModalOverlay *topDialog() { return ModalOverlay::topmost(&m_shell.window()); }
  // The text of the label named `name` in the topmost dialog; null when
  // there is no dialog or no such label.
  QString dialogText(const char *name) {
    ModalOverlay *dialog = topDialog();
    auto *label = dialog ? dialog->findChild<QLabel *>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QString();
  }
  // Presses the button named `name` in the topmost dialog.
  bool pressInDialog(const char *name) {
    ModalOverlay *dialog = topDialog();
    auto *button = dialog ? dialog->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
    if (!button) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
  }
  // A press on the scrim of the topmost dialog, outside its card.
  bool pressOutsideDialog() {
    ModalOverlay *dialog = topDialog();
    if (!dialog) return false;
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    return true;
  }

  // Writes the window into the build folder as `name`.png.
  bool screenshot(const QString &name) {
    QCoreApplication::processEvents();
    return m_shell.window().grab().save(QDir::current().filePath(name + QStringLiteral(".png")));
  }

 private:
  QNetworkAccessManager m_manager;
  QtTransport m_transport;
  AppShell m_shell;
};

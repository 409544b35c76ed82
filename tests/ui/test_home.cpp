/*
 * Exercises the home screen inside a full AppShell. Each test builds a fresh shell through
 * openHome, sets the session's login and role flags before start(), routes to "/home" and inspects
 * the resulting Home. The checks cover the navigation tiles per role, the landing screen and tabs
 * of each module, the side panel's width, the window icon and the logged-out view. cleanup
 * destroys the shell after every test function and data row, while the single QtTransport member
 * stays alive for the whole run. Some tests save window grabs as PNG files in the current
 * directory.
 */
#include "core/global_vars.h"
#include "network/qt_transport.h"
#include "support/api_test_support.h"
#include "support/scripted_http_server.h"
#include "ui/app_shell.h"
#include "ui/screens/home.h"
#include "ui/screens/landing_screen.h"
#include "ui/screens/login.h"
#include "ui/screens/main_nav_drawer_tile.h"
#include "ui/screens/mondrel/mondrel_main.h"
#include "ui/screens/report_tracking_screen/report_tracking_main.h"
#include "ui/screens/user_profile/user_profile_main.h"
#include "ui/templates/tab_template.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>
#include <memory>

class TestHome : public QObject {
  Q_OBJECT

 private:
  // Declared before m_shell, so it is destroyed after the shell that was handed its address.
  QtTransport m_transport;  // outlives the shell
  std::unique_ptr<AppShell> m_shell;

  // A shell whose window shows the home screen for a user logged in as given.
  Home *openHome(bool loggedIn, bool admin, QSize size = {1650, 1000}) {
    // Assigning a new shell destroys any previous one, so screenshots can call this twice within
    // one test.
    m_shell = std::make_unique<AppShell>(testSettings(ScriptedHttpServer::refusingAddress()),
                                         &m_transport);
    // The flags are set before start() and before routing, so the Home that the router builds sees
    // this login state.
    GlobalVars &session = m_shell->globalVars();
    session.isLoggedIn = loggedIn;
    session.isAdmin = admin;
    session.loggedUserName = QStringLiteral("maria");
    session.loggedUserOffice = QStringLiteral("Χίος");
    m_shell->start();
    m_shell->window().resize(size);
    m_shell->router().pushReplacementNamed(QStringLiteral("/home"));
    // Yields nullptr when the current screen is not a Home; the tests guard with QVERIFY where
    // that matters.
    return qobject_cast<Home *>(m_shell->router().currentScreen());
  }
  // Returns the tile texts in panel order, so comparing whole lists also checks their order.
  QStringList tileLabels(Home *home) {
    QStringList labels;
    for (MainNavDrawerTile *tile : home->navigationTiles()) labels << tile->text();
    return labels;
  }

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }
  // Closes the window of each test before the next test opens its own.
  void cleanup() { m_shell.reset(); }

  void entriesDependOnRole_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QStringList>("labels");
    // Expected tiles per role, in order; the admin row adds the user-management tile at the end.
    QTest::newRow("user") << false
                          << QStringList{QStringLiteral("Tracking Δηλώσεων"),
                                         QStringLiteral("Mondrel")};
    QTest::newRow("admin") << true
                           << QStringList{QStringLiteral("Tracking Δηλώσεων"),
                                          QStringLiteral("Mondrel"),
                                          QStringLiteral("Διαχείριση Χρηστών")};
  }
  void entriesDependOnRole() {
    QFETCH(bool, admin);
    QFETCH(QStringList, labels);
    Home *home = openHome(true, admin);
    QVERIFY(home);
    QCOMPARE(tileLabels(home), labels);
    // Report tracking first, on its first tab, its entry the selected one.
    QCOMPARE(home->selectedModule(), QStringLiteral("reportTracking"));
    QVERIFY(qobject_cast<ReportTrackingMain *>(home->landingScreen()));
    QCOMPARE(qobject_cast<LandingScreen *>(home->landingScreen())->currentIndex(), 0);
    // For a user the last tile is Mondrel, and for an admin it is user management; both must start
    // unselected.
    QVERIFY(home->navigationTiles().first()->isSelected());
    QVERIFY(!home->navigationTiles().last()->isSelected());
    // A user cannot reach the administrators' module even when asked directly.
    home->selectModule(QStringLiteral("userManagement"));
    // For a non-admin the direct request is ignored, and the selection stays on reportTracking.
    QCOMPARE(home->selectedModule(),
             admin ? QStringLiteral("userManagement") : QStringLiteral("reportTracking"));
  }

  // The panel is a fifth of the window, capped at 250. For example, 1000/5 = 200, 1250/5 = 250
  // just reaches the cap, and 1650/5 = 330 is cut to 250.
  void panelIsAFifthOfTheWidthAtMost250_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("panelWidth");
    QTest::newRow("600") << 600 << 120;
    QTest::newRow("1000") << 1000 << 200;
    QTest::newRow("1250") << 1250 << 250;
    QTest::newRow("1650") << 1650 << 250;
  }
  void panelIsAFifthOfTheWidthAtMost250() {
    QFETCH(int, windowWidth);
    QFETCH(int, panelWidth);
    Home *home = openHome(true, true, {windowWidth, 800});
    // QTRY waits because the resize reaches the home screen through layout events.
    QTRY_COMPARE(home->width(), windowWidth);
    QTRY_COMPARE(home->navigationPanel()->width(), panelWidth);
  }

  void longLabelsAreCutWithTooltip() {
    Home *home = openHome(true, true, {600, 420});
    // 600/5 = 120 is the narrowest panel in the width rows, which is too narrow for the longest
    // tile label.
    QTRY_COMPARE(home->navigationPanel()->width(), 120);
    MainNavDrawerTile *tile = home->navigationTiles().last();
    QTRY_VERIFY(tile->shownLabel() != tile->text());
    // U+2026 is the horizontal ellipsis that marks a cut label.
    QVERIFY(tile->shownLabel().endsWith(QChar(0x2026)));
    // Either the shown text has no space in it, or what comes before the ellipsis is the start of
    // the full label.
    QVERIFY(!tile->shownLabel().contains(QLatin1Char(' ')) ||
            tile->text().startsWith(tile->shownLabel().chopped(1)));
  }

  void switchingModulesDiscardsTheOldLandingScreen() {
    Home *home = openHome(true, false);
    // For a non-admin, tile 1 is Mondrel, as entriesDependOnRole checks.
    home->navigationTiles().at(1)->click();
    QCOMPARE(home->selectedModule(), QStringLiteral("mondrel"));
    auto *mondrel = qobject_cast<MondrelMain *>(home->landingScreen());
    QVERIFY(mondrel);
    QCOMPARE(mondrel->count(), 4);
    QTest::mouseClick(mondrel->tabButton(2), Qt::LeftButton);
    QCOMPARE(mondrel->currentIndex(), 2);
    // A QPointer turns null when its widget is deleted, which lets the test see that the old
    // screen and page are destroyed.
    QPointer<QWidget> oldLanding = mondrel;
    QPointer<QWidget> oldPage = mondrel->currentPage();

    // Tapping the selected entry changes nothing.
    home->navigationTiles().at(1)->click();
    QCOMPARE(home->landingScreen(), oldLanding.data());
    QCOMPARE(mondrel->currentIndex(), 2);

    home->navigationTiles().at(0)->click();
    // Checked without waiting, so the old landing screen must already be deleted when click()
    // returns.
    QVERIFY(oldLanding.isNull());
    QVERIFY(oldPage.isNull());
    QVERIFY(home->navigationTiles().at(0)->isSelected());
    QVERIFY(!home->navigationTiles().at(1)->isSelected());

    home->navigationTiles().at(1)->click();
    auto *again = qobject_cast<MondrelMain *>(home->landingScreen());
    QVERIFY(again);
    // A newly built MondrelMain starts on tab 0; the tab chosen before switching away is not kept.
    QCOMPARE(again->currentIndex(), 0);
  }

  void landingScreensHaveTheirTabs_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QStringList>("tabs");
    // Tab labels per module in their order; report tracking's two tabs carry English labels.
    QTest::newRow("reportTracking")
        << QStringLiteral("reportTracking")
        << QStringList{QStringLiteral("Daily Tracking"), QStringLiteral("Box Tracking")};
    QTest::newRow("mondrel") << QStringLiteral("mondrel")
                             << QStringList{
                                    QStringLiteral("Ημερήσια Συλλεχθέντα Στοιχεία"),
                                    QStringLiteral("Υποβολή Αποδεικτικού Συναλλαγής"),
                                    QStringLiteral("Πίνακας Ημερήσιων Συλλεχθέντων Στοιχείων"),
                                    QStringLiteral("Πίνακας Αποδεικτικών Συναλλαγής")};
    QTest::newRow("userManagement")
        << QStringLiteral("userManagement")
        << QStringList{QStringLiteral("Εγγραφή Νέου Χρήστη"), QStringLiteral("Όλοι Οι Χρήστες")};
  }
  void landingScreensHaveTheirTabs() {
    QFETCH(QString, module);
    QFETCH(QStringList, tabs);
    Home *home = openHome(true, true);
    home->selectModule(module);
    auto *landing = qobject_cast<LandingScreen *>(home->landingScreen());
    QVERIFY(landing);
    QStringList labels;
    for (int i = 0; i < landing->count(); ++i) labels << landing->tabButton(i)->label();
    QCOMPARE(labels, tabs);
    // Runs from the last tab to the first, so the first click already moves away from the initial
    // tab 0. After each click, only that tab's button is selected and its page is visible.
    for (int i = landing->count() - 1; i >= 0; --i) {
      QTest::mouseClick(landing->tabButton(i), Qt::LeftButton);
      QCOMPARE(landing->currentIndex(), i);
      for (int j = 0; j < landing->count(); ++j)
        QCOMPARE(landing->tabButton(j)->isSelected(), j == i);
      QVERIFY(landing->currentPage());
      QVERIFY(landing->currentPage()->isVisible());
    }
  }

  // However narrow or wide the window, the tabs of a row share it equally,
  // the selected one included.
  void tabsAreEquallyWide_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("selected");
    // Five widths times four rows makes twenty cases. The "last selected" rows check that the
    // selected tab takes no extra width.
    for (const int width : {800, 1000, 1280, 1650, 2400}) {
      QTest::addRow("mondrel, %d", width) << QStringLiteral("mondrel") << width << 0;
      QTest::addRow("mondrel, last selected, %d", width) << QStringLiteral("mondrel") << width << 3;
      QTest::addRow("reportTracking, %d", width) << QStringLiteral("reportTracking") << width << 1;
      QTest::addRow("userManagement, %d", width) << QStringLiteral("userManagement") << width << 0;
    }
  }
  void tabsAreEquallyWide() {
    QFETCH(QString, module);
    QFETCH(int, windowWidth);
    QFETCH(int, selected);
    Home *home = openHome(true, true, {windowWidth, 800});
    // Waits until the window is shown, so its geometry is real before anything is measured.
    QVERIFY(QTest::qWaitForWindowExposed(&m_shell->window()));
    home->selectModule(module);
    auto *landing = qobject_cast<LandingScreen *>(home->landingScreen());
    QVERIFY(landing);
    landing->setCurrentIndex(selected);
    QTRY_COMPARE(m_shell->window().width(), windowWidth);
    // A tab width of zero means the layout has not run yet.
    QTRY_VERIFY(landing->tabButton(0)->width() > 0);
    // One more pass of events lets any remaining layout requests finish before the widths are
    // read.
    QCoreApplication::processEvents();
    // narrowest starts at INT_MAX, so the first tab's width always replaces it.
    int narrowest = INT_MAX, widest = 0, total = 0;
    for (int i = 0; i < landing->count(); ++i) {
      const int width = landing->tabButton(i)->width();
      narrowest = qMin(narrowest, width);
      widest = qMax(widest, width);
      total += width;
      // A cut label keeps its start and shows that it was cut.
      const QString shown = landing->tabButton(i)->shownLabel();
      QVERIFY(shown == landing->tabButton(i)->label() || shown.endsWith(QChar(0x2026)));
    }
    // Equal up to the one pixel of a division's remainder.
    QVERIFY2(widest - narrowest <= 1,
             qPrintable(QStringLiteral("%1..%2").arg(narrowest).arg(widest)));
    // At most 40 pixels of the landing screen's width may be left uncovered by the tabs.
    QVERIFY(total >= landing->width() - 40);  // the row is filled
    // Only one data row saves a picture, so each run writes a single tab screenshot.
    if (module == u"mondrel" && windowWidth == 1000 && selected == 0) {
      QVERIFY(m_shell->window().grab().save(
          QDir::current().filePath(QStringLiteral("tabs_mondrel_1000.png"))));
    }
  }

  // The window carries the program's icon at every size a desktop asks for:
  // the blue tile with the light map on it, its corners clear. It is set once
  // the first frame is drawn.
  void windowHasTheProgramIcon() {
    openHome(true, false);
    // QTRY waits for the icon, since it is set only after the first frame.
    QTRY_VERIFY(!m_shell->window().windowIcon().isNull());
    const QIcon icon = m_shell->window().windowIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
      const QImage image = icon.pixmap(size, size).toImage();
      QCOMPARE(image.size(), QSize(size, size));
      if (size < 32) continue;  // too few pixels to tell shapes apart
      // Samples 12% across and halfway down. At 64 px that is (7, 32), and each channel there must
      // be within 12 of Theme::primary.
      const QColor tile = image.pixelColor(size * 12 / 100, size / 2);
      QVERIFY2(qAbs(tile.red() - Theme::primary.red()) < 12 &&
                   qAbs(tile.green() - Theme::primary.green()) < 12 &&
                   qAbs(tile.blue() - Theme::primary.blue()) < 12,
               qPrintable(tile.name()));
      // At 64 px this samples (28, 42); a gray value above 200 means a light pixel.
      QVERIFY(qGray(image.pixel(size * 45 / 100, size * 66 / 100)) > 200);  // the map
      // A nearly transparent top-left pixel shows that the tile's corners are cut away.
      QVERIFY(image.pixelColor(0, 0).alpha() < 40);                         // a rounded tile
    }
  }

  void homeWithoutLoginLeadsToLogin() {
    Home *home = openHome(false, false);
    QVERIFY(home);
    // A logged-out user gets no tiles, only the prompt text and the login button.
    QVERIFY(home->navigationTiles().isEmpty());
    auto *text = home->findChild<QLabel *>(QStringLiteral("unauthorizedText"));
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Πρέπει να συνδεθείτε για να συνεχίσετε"));
    auto *button = home->findChild<QPushButton *>(QStringLiteral("loginButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Σύνδεση"));
    button->click();
    // The button routes to Login before click() returns, so this is checked without waiting.
    QVERIFY(qobject_cast<Login *>(m_shell->router().currentScreen()));
  }

  // Pictures for a person to look at; written beside the test binary.
  void screenshots() {
    // Each openHome replaces the previous shell, so the user and admin pictures come from separate
    // shells.
    for (bool admin : {false, true}) {
      Home *home = openHome(true, admin);
      QVERIFY(QTest::qWaitForWindowExposed(&m_shell->window()));
      // Waits for the capped 250 px panel at the default 1650 width, so the picture shows the
      // settled layout.
      QTRY_COMPARE(home->navigationPanel()->width(), 250);
      const QString path = QDir::current().filePath(admin ? QStringLiteral("home_admin.png")
                                                          : QStringLiteral("home_user.png"));
      QVERIFY(m_shell->window().grab().save(path));
    }
  }
};

QTEST_MAIN(TestHome)
#include "test_home.moc"

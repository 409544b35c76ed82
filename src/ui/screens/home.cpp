/*
 * Builds the home screen from a fixed table of three modules, each with a key, a label, an icon,
 * an admin-only flag and a factory for its landing screen. The constructor fills the table, then
 * either shows UnauthorizedRoute when the session is not logged in or calls buildHome. buildHome
 * makes a tile for each module the user may see, a scrolling panel for the tiles and a content
 * area beside it. selectModule swaps the landing screen in the content area and re-marks the
 * tiles, and resizeEvent keeps the panel's width in step with the window.
 */
#include "ui/screens/home.h"

#include "core/global_vars.h"
#include "ui/app_context.h"
#include "ui/icons.h"
#include "ui/screens/main_nav_drawer_tile.h"
#include "ui/screens/mondrel/mondrel_main.h"
#include "ui/screens/report_tracking_screen/report_tracking_main.h"
#include "ui/screens/unauthorized_route.h"
#include "ui/screens/user_profile/user_profile_main.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

Home::Home(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), globalVarsInstance(context.globalVars) {
  setObjectName(QStringLiteral("home"));
  setAutoFillBackground(true);
  m_modules = {
      {QStringLiteral("reportTracking"), QStringLiteral("Tracking Δηλώσεων"),
       MaterialIcon::findInPage, false, [this] { return new ReportTrackingMain(m_context); }},
      {QStringLiteral("mondrel"), QStringLiteral("Mondrel"), MaterialIcon::euro, false,
       [this] { return new MondrelMain(m_context); }},
      {QStringLiteral("userManagement"), QStringLiteral("Διαχείριση Χρηστών"),
       MaterialIcon::accountCircle, true, [this] { return new UserProfileMain(m_context); }},
  };

  // Without a login no tiles, panel or content area are made, so m_content stays null and
  // selectModule returns at once.
  if (!globalVarsInstance.isLoggedIn) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new UnauthorizedRoute(m_context));
    return;
  }
  buildHome();
}

void Home::buildHome() {
  auto *list = new QWidget;
  auto *listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  for (const Module &module : std::as_const(m_modules)) {
    // Non-admins get no tile for an admin-only module, and selectModule also refuses its key.
    if (module.adminOnly && !globalVarsInstance.isAdmin) continue;
    auto *tile = new MainNavDrawerTile(
        module.label, module.icon, [this, key = module.key] { selectModule(key); },
        module.key == m_selected);
    tile->setObjectName(QStringLiteral("nav_") + module.key);
    listLayout->addWidget(tile);
    m_tiles.append(tile);
  }
  listLayout->addStretch(1);

  m_panel = new QScrollArea;
  m_panel->setObjectName(QStringLiteral("navigationPanel"));
  m_panel->setWidget(list);
  m_panel->setWidgetResizable(true);
  m_panel->setFrameShape(QFrame::NoFrame);
  m_panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  m_content = new QWidget;
  auto *contentLayout = new QVBoxLayout(m_content);
  contentLayout->setContentsMargins(0, 0, 8, 0);

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_panel);
  layout->addWidget(m_content, 1);

  // The width is set here and again on every resize; a 1000 px wide window gives 200 px, while a
  // 1650 px one gives 330 capped to 250.
  m_panel->setFixedWidth(panelWidthFor(width()));
  const QString first = m_selected;
  // Clearing the key first keeps selectModule's "already selected" guard from returning early for
  // the default key.
  m_selected.clear();
  selectModule(first);
}

void Home::selectModule(const QString &key) {
  // The null check covers the unauthorized layout, where buildHome never ran.
  if (key == m_selected || !m_content) return;
  const auto module = std::find_if(m_modules.cbegin(), m_modules.cend(),
                                   [&key](const Module &m) { return m.key == key; });
  if (module == m_modules.cend() || (module->adminOnly && !globalVarsInstance.isAdmin)) return;

  m_selected = key;
  // Tiles are matched by the object name given in buildHome, "nav_" followed by the key.
  for (MainNavDrawerTile *tile : std::as_const(m_tiles))
    tile->setSelected(tile->objectName() == QStringLiteral("nav_") + key);
  // Discard the module left, with everything entered in its pages.
  delete m_landing;
  m_landing = module->makeLanding();
  m_content->layout()->addWidget(m_landing);
  m_landing->show();
}

QWidget *Home::navigationPanel() const { return m_panel; }

// Integer division: a width of 1249 gives 249, and 1300 gives 260, which is capped to 250.
int Home::panelWidthFor(int windowWidth) { return qMin(windowWidth / 5, maxPanelWidth); }

void Home::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (m_panel) m_panel->setFixedWidth(panelWidthFor(width()));
}

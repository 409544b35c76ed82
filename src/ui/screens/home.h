#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

struct AppContext;
struct GlobalVars;
class MainNavDrawerTile;
class QScrollArea;

// The home screen: a navigation panel on the left (a fifth of the width, at
// most 250 px) and the landing screen of the selected module beside it.
// Only the selected module's landing screen exists: switching modules
// discards the one left. Without a login it shows UnauthorizedRoute instead.
class Home : public QWidget {
  Q_OBJECT

 public:
  static constexpr int maxPanelWidth = 250;

  explicit Home(AppContext &context, QWidget *parent = nullptr);

  QString selectedModule() const { return m_selected; }
  // Sets the selected module key and shows its landing screen; selecting the
  // module already shown changes nothing.
  void selectModule(const QString &key);

  QWidget *navigationPanel() const;
  QList<MainNavDrawerTile *> navigationTiles() const { return m_tiles; }
  QWidget *landingScreen() const { return m_landing; }

  // The panel's width for a window `windowWidth` wide.
  static int panelWidthFor(int windowWidth);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  struct Module {
    QString key;
    QString label;
    char16_t icon;
    bool adminOnly;
    std::function<QWidget *()> makeLanding;
  };

  void buildHome();

  AppContext &m_context;
  GlobalVars &globalVarsInstance;
  QList<Module> m_modules;  // the fixed table, made once
  QString m_selected = QStringLiteral("reportTracking");
  QList<MainNavDrawerTile *> m_tiles;
  QScrollArea *m_panel = nullptr;
  QWidget *m_content = nullptr;
  QPointer<QWidget> m_landing;
};

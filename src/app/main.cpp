#include "core/app_settings.h"
#include "ui/app_shell.h"
#include "ui/font_configuration.h"
#include "ui/greek_texts.h"
#include "ui/session_bus_warm_up.h"
#include "ui/theme.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  useOwnFontConfiguration();
  QApplication app(argc, argv);
  connectSessionBusInBackground();
  QApplication::setApplicationName(QStringLiteral("Corvane"));
  installGreekLocalisation(app);
  Theme::apply(app);

  AppShell shell(AppSettings::load(AppSettings::defaultPath()));
  shell.start();
  return QApplication::exec();
}

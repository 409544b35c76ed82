/*
 * Starts the desktop client. Font configuration is set before the QApplication is built, then
 * localisation and the theme are installed. Settings are read from corvane.ini in the installation
 * folder that Updater derives from the executable's folder. AppShell then runs until
 * QApplication::exec returns the exit code.
 */
#include "core/app_settings.h"
#include "core/updater.h"
#include "ui/app_shell.h"
#include "ui/font_configuration.h"
#include "ui/greek_texts.h"
#include "ui/session_bus_warm_up.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[]) {
  useOwnFontConfiguration();
  QApplication app(argc, argv);
  connectSessionBusInBackground();
  QApplication::setApplicationName(QStringLiteral("Corvane"));
  installGreekLocalisation(app);
  Theme::apply(app);

  // The installation's settings, also for the program that finishes an
  // update from the installation's "downloaded/Release" folder.
  const QString installation =
      Updater::installationFolderFor(QCoreApplication::applicationDirPath());
  AppShell shell(AppSettings::load(QDir(installation).filePath(QStringLiteral("corvane.ini"))),
                 nullptr, installation);
  shell.start();
  return QApplication::exec();
}

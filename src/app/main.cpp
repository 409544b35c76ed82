#include "core/app_settings.h"
#include "ui/app_shell.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane"));
  QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
  Theme::apply(app);

  AppShell shell(AppSettings::load(AppSettings::defaultPath()));
  shell.start();
  return QApplication::exec();
}

/*
 * Declares the page of Mondrel's third tab, which keeps a reference to the session's GlobalVars.
 */
#pragma once

#include <QWidget>

struct AppContext;
struct GlobalVars;

class DailySubmissionsTable : public QWidget {
  Q_OBJECT

 public:
  explicit DailySubmissionsTable(AppContext &context, QWidget *parent = nullptr);

 private:
  GlobalVars &globalVarsInstance;
};

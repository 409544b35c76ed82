/*
 * Declares the page of Mondrel's first tab, which keeps a reference to the session's GlobalVars.
 */
#pragma once

#include <QWidget>

struct AppContext;
struct GlobalVars;

class DailySubmissions : public QWidget {
  Q_OBJECT

 public:
  explicit DailySubmissions(AppContext &context, QWidget *parent = nullptr);

 private:
  GlobalVars &globalVarsInstance;
};

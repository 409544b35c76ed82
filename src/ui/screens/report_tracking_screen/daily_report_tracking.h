#pragma once

#include <QWidget>

struct AppContext;
struct GlobalVars;

class DailyReportTracking : public QWidget {
  Q_OBJECT

 public:
  explicit DailyReportTracking(AppContext &context, QWidget *parent = nullptr);

 private:
  GlobalVars &globalVarsInstance;
};

#pragma once

#include <QWidget>

struct AppContext;
struct GlobalVars;

class BoxTracking : public QWidget {
  Q_OBJECT

 public:
  explicit BoxTracking(AppContext &context, QWidget *parent = nullptr);

 private:
  GlobalVars &globalVarsInstance;
};

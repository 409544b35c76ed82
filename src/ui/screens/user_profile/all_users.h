#pragma once

#include <QWidget>

struct AppContext;
struct GlobalVars;

class AllUsers : public QWidget {
  Q_OBJECT

 public:
  explicit AllUsers(AppContext &context, QWidget *parent = nullptr);

 private:
  GlobalVars &globalVarsInstance;
};

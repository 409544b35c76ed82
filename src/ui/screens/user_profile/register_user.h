#pragma once

#include <QWidget>

struct AppContext;
struct GlobalVars;

class RegisterUser : public QWidget {
  Q_OBJECT

 public:
  explicit RegisterUser(AppContext &context, QWidget *parent = nullptr);

 private:
  GlobalVars &globalVarsInstance;
};

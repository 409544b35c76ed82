#pragma once

#include <QWidget>

struct AppContext;

// Shown in place of the home screen when nobody is logged in; its button
// leads to the login screen.
class UnauthorizedRoute : public QWidget {
  Q_OBJECT

 public:
  explicit UnauthorizedRoute(AppContext &context, QWidget *parent = nullptr);
};

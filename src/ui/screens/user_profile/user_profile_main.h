/*
 * Declares the user-profile landing screen, built from the application context.
 */
#pragma once

#include "ui/screens/landing_screen.h"

struct AppContext;

class UserProfileMain : public LandingScreen {
  Q_OBJECT

 public:
  explicit UserProfileMain(AppContext &context, QWidget *parent = nullptr);
};

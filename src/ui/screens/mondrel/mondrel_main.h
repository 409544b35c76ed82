/*
 * Declares Mondrel's landing screen, a LandingScreen with a fixed set of tabs.
 */
#pragma once

#include "ui/screens/landing_screen.h"

struct AppContext;

class MondrelMain : public LandingScreen {
  Q_OBJECT

 public:
  explicit MondrelMain(AppContext &context, QWidget *parent = nullptr);
};

/*
 * Declares the landing screen leading to the report-tracking screens.
 */
#pragma once

#include "ui/screens/landing_screen.h"

struct AppContext;

class ReportTrackingMain : public LandingScreen {
  Q_OBJECT

 public:
  explicit ReportTrackingMain(AppContext &context, QWidget *parent = nullptr);
};

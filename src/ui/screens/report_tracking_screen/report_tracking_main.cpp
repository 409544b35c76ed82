/*
 * Builds the landing screen with two entries, each an icon, a title and a factory that creates its
 * tracking screen on demand; the factories hold context by reference, so it must outlive them.
 */
#include "ui/screens/report_tracking_screen/report_tracking_main.h"

#include "ui/icons.h"
#include "ui/screens/report_tracking_screen/box_tracking.h"
#include "ui/screens/report_tracking_screen/daily_report_tracking.h"

ReportTrackingMain::ReportTrackingMain(AppContext &context, QWidget *parent)
    : LandingScreen(
          {
              {MaterialIcon::insertDriveFile, QStringLiteral("Daily Tracking"),
               [&context] { return new DailyReportTracking(context); }},
              {MaterialIcon::inventory2, QStringLiteral("Box Tracking"),
               [&context] { return new BoxTracking(context); }},
          },
          parent) {
  setObjectName(QStringLiteral("reportTrackingMain"));
}

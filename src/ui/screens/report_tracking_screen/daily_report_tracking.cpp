#include "ui/screens/report_tracking_screen/daily_report_tracking.h"

#include "ui/app_context.h"
#include "ui/screens/placeholder_page.h"

DailyReportTracking::DailyReportTracking(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars) {
  setObjectName(QStringLiteral("dailyReportTracking"));
  fillWithPlaceholder(this);
}

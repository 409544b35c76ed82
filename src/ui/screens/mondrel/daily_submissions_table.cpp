/*
 * Page of Mondrel's third tab; for now its only content is the notice from fillWithPlaceholder.
 */
#include "ui/screens/mondrel/daily_submissions_table.h"

#include "ui/app_context.h"
#include "ui/screens/placeholder_page.h"

DailySubmissionsTable::DailySubmissionsTable(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars) {
  setObjectName(QStringLiteral("dailySubmissionsTable"));
  fillWithPlaceholder(this);
}

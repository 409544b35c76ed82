/*
 * Page of Mondrel's first tab; for now its only content is the notice from fillWithPlaceholder.
 */
#include "ui/screens/mondrel/daily_submissions.h"

#include "ui/app_context.h"
#include "ui/screens/placeholder_page.h"

DailySubmissions::DailySubmissions(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars) {
  setObjectName(QStringLiteral("dailySubmissions"));
  fillWithPlaceholder(this);
}

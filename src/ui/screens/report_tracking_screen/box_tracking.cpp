#include "ui/screens/report_tracking_screen/box_tracking.h"

#include "ui/app_context.h"
#include "ui/screens/placeholder_page.h"

BoxTracking::BoxTracking(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars) {
  setObjectName(QStringLiteral("boxTracking"));
  fillWithPlaceholder(this);
}

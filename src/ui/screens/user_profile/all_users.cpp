#include "ui/screens/user_profile/all_users.h"

#include "ui/app_context.h"
#include "ui/screens/placeholder_page.h"

AllUsers::AllUsers(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars) {
  setObjectName(QStringLiteral("allUsers"));
  fillWithPlaceholder(this);
}

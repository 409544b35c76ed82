#include "ui/screens/user_profile/register_user.h"

#include "ui/app_context.h"
#include "ui/screens/placeholder_page.h"

RegisterUser::RegisterUser(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars) {
  setObjectName(QStringLiteral("registerUser"));
  fillWithPlaceholder(this);
}

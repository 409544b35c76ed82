/*
 * Builds the user-profile landing screen with two entries, registering a new user and listing all
 * users; each entry makes its screen from the context when chosen.
 */
#include "ui/screens/user_profile/user_profile_main.h"

#include "ui/icons.h"
#include "ui/screens/user_profile/all_users.h"
#include "ui/screens/user_profile/register_user.h"

// Each factory captures the context by reference, so the context must outlive this screen.
UserProfileMain::UserProfileMain(AppContext &context, QWidget *parent)
    : LandingScreen(
          {
              {MaterialIcon::personAdd, QStringLiteral("Εγγραφή Νέου Χρήστη"),
               [&context] { return new RegisterUser(context); }},
              {MaterialIcon::people, QStringLiteral("Όλοι Οι Χρήστες"),
               [&context] { return new AllUsers(context); }},
          },
          parent) {
  setObjectName(QStringLiteral("userProfileMain"));
}

#pragma once

#include <QString>

// The one session record. Created once in main, before the first screen,
// and shared by every screen for the rest of the run. Never stored on disk.
struct GlobalVars {
  QString loggedUserName;    // exactly as typed at login, not trimmed
  QString loggedUserOffice;  // the login reply's "office"
  QString token;             // the login reply's "jwt_token"; sent as bearer token
  bool isLoggedIn = false;   // only ever goes from false to true
  bool isAdmin = false;      // true when the login reply's "role" is exactly "admin"
};

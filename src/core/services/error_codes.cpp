/*
 * Holds the server's error texts and their Greek messages in one static table and answers each
 * lookup by exact key.
 */
#include "core/services/error_codes.h"

#include <QHash>

std::optional<QString> errorDescription(const QString &serverText) {
  // Built once, on the first call, and shared by every later call; a server text only gets a
  // translated message once it is a key here.
  static const QHash<QString, QString> errors{
      {QStringLiteral("wrong username or password."),
       QStringLiteral("Λάθος όνομα ή κωδικός χρήστη")},
      {QStringLiteral("only the admin can register new users."),
       QStringLiteral("Μόνο ένας διαχειριστής μπορεί να κάνει εγγραφή νέου χρήστη")},
      {QStringLiteral("there was a problem with the registration."),
       QStringLiteral("Κάτι πήγε στραβά.\nΣιγουρευτείτε ότι ο χρήστης δεν υπάρχει ήδη και "
                      "προσπαθήστε ξανά")},
      {QStringLiteral("action allowed only for admin"),
       QStringLiteral("Μόνο ένας διαχειριστής μπορεί να εκτέλεσει αυτή την ενέργεια")},
      {QStringLiteral("too many failed login attempts; try again later."),
       QStringLiteral("Πολλές αποτυχημένες προσπάθειες σύνδεσης. Δοκιμάστε ξανά σε λίγο.")},
      {QStringLiteral("server busy; try again shortly."),
       QStringLiteral("Ο διακομιστής είναι απασχολημένος. Δοκιμάστε ξανά σε λίγο.")},
  };
  // A miss yields nothing, so each caller falls back to its own text.
  const auto found = errors.constFind(serverText);
  if (found == errors.constEnd()) return std::nullopt;
  return *found;
}

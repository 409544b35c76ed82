#pragma once

#include <QString>
#include <optional>

// User-facing texts of failures, and the table that maps the server's error
// texts to Greek messages.
namespace Messages {
inline const QString noNetwork =
    QStringLiteral("Αποτυχία σύνδεσης στο δίκτυο.\nΕλέγξτε την σύνδεσή σας και προσπαθήστε ξανά");
inline const QString serverUnreachable =
    QStringLiteral("Αδύνατη επικοινωνία με τον σέρβερ.\nΠροσπαθήστε ξανά αργότερα.");
inline const QString connectionRefused = QStringLiteral(
    "Σφάλμα x01: Συνήθως σημαίνει ότι έχετε αδύναμη σύνδεση στο δίκτυο. Αν πιστεύετε ότι η "
    "σύνδεση σας στο δίκτυο είναι επαρκής, δοκιμάστε να κάνετε επανεκκίνηση του υπολογιστή.");
inline const QString connectionTimedOut =
    QStringLiteral("Timeout error: Συνήθως σημαίνει ότι έχετε αδύναμη σύνδεση στο δίκτυο");
inline const QString loginUnknown = QStringLiteral("Άγνωστο σφάλμα 011");
// The transport's text for an unreachable server on the web platform.
inline const QString unreachableTransportText = QStringLiteral("XMLHttpRequest error.");
}  // namespace Messages

// The `errors` table: the "description" for a server error text, looked up by
// exact text (case and final full stop included); nothing when not a key.
std::optional<QString> errorDescription(const QString &serverText);

/*
 * Checks errorDescription, which maps an error text sent by the server to the description shown to
 * the user, against a table of server texts and expected results. lookup_data supplies each row,
 * with a null QString meaning the text has no entry. lookup fetches each row and compares the
 * optional result with it. The rows show that only an exact match counts: case, the final full
 * stop and spaces all matter, and a description is not a key.
 */
#include "core/services/error_codes.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestErrorCodes : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void lookup_data();
  void lookup();
};

void TestErrorCodes::lookup_data() {
  QTest::addColumn<QString>("serverText");
  QTest::addColumn<QString>("description");  // null when not in the table

  QTest::newRow("wrong credentials")
      << u"wrong username or password."_s << u"Λάθος όνομα ή κωδικός χρήστη"_s;
  QTest::newRow("register, not admin")
      << u"only the admin can register new users."_s
      << u"Μόνο ένας διαχειριστής μπορεί να κάνει εγγραφή νέου χρήστη"_s;
  QTest::newRow("register, problem")
      << u"there was a problem with the registration."_s
      << u"Κάτι πήγε στραβά.\nΣιγουρευτείτε ότι ο χρήστης δεν υπάρχει ήδη και προσπαθήστε ξανά"_s;
  QTest::newRow("admin only") << u"action allowed only for admin"_s
                              << u"Μόνο ένας διαχειριστής μπορεί να εκτέλεσει αυτή την ενέργεια"_s;
  QTest::newRow("login throttled")
      << u"too many failed login attempts; try again later."_s
      << u"Πολλές αποτυχημένες προσπάθειες σύνδεσης. Δοκιμάστε ξανά σε λίγο."_s;
  QTest::newRow("server busy") << u"server busy; try again shortly."_s
                               << u"Ο διακομιστής είναι απασχολημένος. Δοκιμάστε ξανά σε λίγο."_s;

  // Each near miss differs from a known text by one thing: a capital letter, a missing or added
  // full stop, or a trailing space. Each must find nothing.
  QTest::newRow("capital letter") << u"Wrong username or password."_s << QString();
  QTest::newRow("no full stop") << u"wrong username or password"_s << QString();
  QTest::newRow("added full stop") << u"action allowed only for admin."_s << QString();
  QTest::newRow("trailing space") << u"action allowed only for admin "_s << QString();
  QTest::newRow("empty") << QString() << QString();
  QTest::newRow("a description") << u"Λάθος όνομα ή κωδικός χρήστη"_s << QString();
}

void TestErrorCodes::lookup() {
  QFETCH(QString, serverText);
  QFETCH(QString, description);

  const std::optional<QString> found = errorDescription(serverText);
  // A null expected description means no entry, so has_value must be its opposite. The value is
  // compared only when something was found.
  QCOMPARE(found.has_value(), !description.isNull());
  if (found) QCOMPARE(*found, description);
}

QTEST_GUILESS_MAIN(TestErrorCodes)
#include "test_error_codes.moc"

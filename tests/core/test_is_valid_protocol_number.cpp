/*
 * Checks isValidProtocolNumber against one table of texts and expected verdicts. The rows bear out
 * two accepted forms. The first is a text of 7, 8 or 17 characters, counted untrimmed, that
 * isNumeric accepts. The second is a 16-character text starting with r and q in either case, whose
 * other characters are not examined. Every other length is refused.
 */
#include "core/constants.h"

#include <QTest>

class TestIsValidProtocolNumber : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cases_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // The numeric lengths, each on its own, and their neighbours.
    QTest::newRow("7 digits") << QStringLiteral("1234567") << true;
    QTest::newRow("8 digits") << QStringLiteral("12345678") << true;
    QTest::newRow("17 digits") << QStringLiteral("12345678901234567") << true;
    // The neighbours 6, 9, 15, 16 and 18 are refused, which pins each accepted length on both
    // sides.
    QTest::newRow("6 digits") << QStringLiteral("123456") << false;
    QTest::newRow("9 digits") << QStringLiteral("123456789") << false;
    QTest::newRow("15 digits") << QStringLiteral("123456789012345") << false;
    QTest::newRow("16 digits") << QStringLiteral("1234567890123456") << false;
    QTest::newRow("18 digits") << QStringLiteral("123456789012345678") << false;
    QTest::newRow("empty") << QString() << false;

    // isNumeric decides for the numeric lengths, also beyond plain digits.
    QTest::newRow("17 with decimal point") << QStringLiteral("1234567890123.456") << true;
    // "12345e2" is 7 characters and numeric in exponent form, so it passes.
    QTest::newRow("7 with exponent") << QStringLiteral("12345e2") << true;
    QTest::newRow("8 with sign") << QStringLiteral("-1234567") << true;
    // This text has 8 characters, but isNumeric refuses it.
    QTest::newRow("8 NaN-like, refused") << QStringLiteral("NaNNaNNa") << false;
    // "Infinity" is exactly 8 characters, and isNumeric accepts it.
    QTest::newRow("8, Infinity") << QStringLiteral("Infinity") << true;
    QTest::newRow("17 with a letter") << QStringLiteral("1234567890123456a") << false;
    QTest::newRow("7 with a letter") << QStringLiteral("123456a") << false;
    QTest::newRow("17 with inner space") << QStringLiteral("12345678 01234567") << false;

    // No trimming: a space counts as a character.
    QTest::newRow("6 digits and a space: 7 numeric") << QStringLiteral("123456 ") << true;
    QTest::newRow("space before 7 digits: 8 numeric") << QStringLiteral(" 1234567") << true;
    QTest::newRow("space after 8 digits: 9") << QStringLiteral("12345678 ") << false;
    QTest::newRow("space before 17 digits: 18") << QStringLiteral(" 12345678901234567") << false;
    QTest::newRow("16 digits and a space: 17 numeric")
        << QStringLiteral("1234567890123456 ") << true;
    // Seven spaces have the right length, but isNumeric refuses whitespace alone.
    QTest::newRow("7 spaces") << QString(7, u' ') << false;
    // This text has 17 characters but is not numeric, and the rq form counts only at 16.
    QTest::newRow("space then rq form: 17 not numeric")
        << QStringLiteral(" rq12345678901234") << false;

    // The 16-character form: "rq" in either case, the rest not examined.
    QTest::newRow("rq and digits") << QStringLiteral("rq12345678901234") << true;
    QTest::newRow("RQ") << QStringLiteral("RQ12345678901234") << true;
    QTest::newRow("Rq") << QStringLiteral("Rq12345678901234") << true;
    QTest::newRow("rQ") << QStringLiteral("rQ12345678901234") << true;
    // These 16 characters pass with anything after the rq: punctuation, spaces and Greek letters.
    QTest::newRow("rq and 14 of anything") << QStringLiteral("rq !@#$ αβγδ.,;x") << true;
    QTest::newRow("rq and 14 spaces") << (QStringLiteral("rq") + QString(14, u' ')) << true;
    QTest::newRow("rq and 13") << QStringLiteral("rq1234567890123") << false;
    QTest::newRow("rq and 15") << QStringLiteral("rq123456789012345") << false;
    QTest::newRow("16, q before r") << QStringLiteral("qr12345678901234") << false;
    QTest::newRow("16, rq not at start") << QStringLiteral("1rq1234567890123") << false;
    QTest::newRow("16, space before rq") << QStringLiteral(" rq1234567890123") << false;
    // Only the Latin letters r and q open the second form.
    QTest::newRow("16, Greek rho and kappa") << QStringLiteral("ρκ12345678901234") << false;
    // At 7 or 17 characters the rq text is judged only as a number, and it is not one.
    QTest::newRow("7, rq form") << QStringLiteral("rq12345") << false;
    QTest::newRow("17, rq form") << QStringLiteral("rq123456789012345") << false;
  }
  void cases() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidProtocolNumber(text), valid);
  }
};

QTEST_GUILESS_MAIN(TestIsValidProtocolNumber)
#include "test_is_valid_protocol_number.moc"

/*
 * Checks isNumeric against two tables: accepts lists texts it must take and refuses lists texts it
 * must not. Together they mark out the accepted form. Whitespace may surround the text, and a sign
 * may open it. Then come digits with an optional fraction that has digits after its point, then an
 * optional exponent with its own optional sign. The words NaN and Infinity, in exactly that case,
 * may also carry a sign. Only ASCII digits count, and neither the length nor the range of a double
 * limits anything.
 */
#include "core/constants.h"

#include <QTest>

class TestIsNumeric : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void accepts_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("17 digits") << QStringLiteral("12345678901234567");
    // 400 nines exceed what a double holds exactly, and 1e99999 overflows its range, yet both
    // pass: the check is on the form of the text, not its value.
    QTest::newRow("far beyond double precision") << QString(400, u'9');
    QTest::newRow("single digit") << QStringLiteral("0");
    QTest::newRow("leading zeros") << QStringLiteral("007");
    QTest::newRow("spaces around") << QStringLiteral(" 3.5 ");
    QTest::newRow("tabs and newlines around") << QStringLiteral("\t42\n");
    QTest::newRow("exponent") << QStringLiteral("1e3");
    QTest::newRow("capital exponent, signed") << QStringLiteral("5E-3");
    QTest::newRow("exponent with plus") << QStringLiteral("2.5e+10");
    QTest::newRow("exponent beyond double range") << QStringLiteral("1e99999");
    QTest::newRow("point then digits") << QStringLiteral(".5");
    QTest::newRow("point then digits, exponent") << QStringLiteral(".5e2");
    QTest::newRow("plus sign") << QStringLiteral("+12");
    QTest::newRow("minus sign") << QStringLiteral("-0.25");
    // NaN and Infinity pass only in this casing; nan, inf and infinity are refused.
    QTest::newRow("NaN") << QStringLiteral("NaN");
    QTest::newRow("-NaN") << QStringLiteral("-NaN");
    QTest::newRow("Infinity") << QStringLiteral("Infinity");
    QTest::newRow("+Infinity") << QStringLiteral("+Infinity");
    QTest::newRow("-Infinity with spaces") << QStringLiteral("  -Infinity ");
  }
  void accepts() {
    QFETCH(QString, text);
    QVERIFY2(isNumeric(text), qPrintable(text));
  }

  void refuses_data() {
    QTest::addColumn<QString>("text");
    // An empty text and a text of spaces only are refused, since the surrounding whitespace needs
    // a number inside it.
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces only") << QStringLiteral("   ");
    QTest::newRow("trailing letter") << QStringLiteral("12a");
    QTest::newRow("decimal comma") << QStringLiteral("1,5");
    QTest::newRow("hex") << QStringLiteral("0x10");
    QTest::newRow("exponent without mantissa") << QStringLiteral("e3");
    QTest::newRow("point alone") << QStringLiteral(".");
    QTest::newRow("sign alone") << QStringLiteral("-");
    // The fraction needs at least one digit after the point.
    QTest::newRow("trailing point") << QStringLiteral("1.");
    QTest::newRow("trailing point, exponent") << QStringLiteral("1.e5");
    QTest::newRow("exponent without digits") << QStringLiteral("1e");
    QTest::newRow("exponent sign without digits") << QStringLiteral("1e-");
    QTest::newRow("fractional exponent") << QStringLiteral("1e2.5");
    QTest::newRow("two signs") << QStringLiteral("--1");
    // The sign must touch the digits; a space between them is refused.
    QTest::newRow("sign after space inside") << QStringLiteral("- 1");
    QTest::newRow("space inside") << QStringLiteral("1 000");
    QTest::newRow("two points") << QStringLiteral("1.2.3");
    QTest::newRow("nan lower case") << QStringLiteral("nan");
    QTest::newRow("inf") << QStringLiteral("inf");
    QTest::newRow("infinity lower case") << QStringLiteral("infinity");
    QTest::newRow("NaN with digits") << QStringLiteral("NaN1");
    QTest::newRow("Infinity with exponent") << QStringLiteral("Infinitye2");
    // Digits from other scripts are refused, even though Unicode classes them as digits.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662");
    QTest::newRow("full-width digits") << QStringLiteral("\uff11\uff12");
  }
  void refuses() {
    QFETCH(QString, text);
    QVERIFY2(!isNumeric(text), qPrintable(text));
  }
};

QTEST_GUILESS_MAIN(TestIsNumeric)
#include "test_is_numeric.moc"

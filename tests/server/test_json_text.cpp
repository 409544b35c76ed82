// Texts written into list replies: always valid JSON that reads back as the
// text, with bad UTF-8 replaced as the server's other replies replace it.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "json_text.h"

using namespace corvane::server;

// Registering std::string with the meta-type system lets QTest use it as a data column.
Q_DECLARE_METATYPE(std::string)

class TestJsonText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void matchesTheJsonLibrary_data() {
    QTest::addColumn<std::string>("text");
    QTest::newRow("empty") << std::string();
    QTest::newRow("plain") << std::string("1234567");
    QTest::newRow("greek") << std::string("Χαλάνδρι σημείωση");
    QTest::newRow("quotes and backslashes") << std::string("a\"b\\c\\\"");
    QTest::newRow("named escapes") << std::string("\b\f\n\r\t");
    // The NUL is appended separately because a literal one would end the C string.
    QTest::newRow("other controls") << std::string("\x01\x1f\x7f", 3) + std::string(1, '\0');
    QTest::newRow("four-byte") << std::string("\xF0\x9F\x93\xA6 box");
    QTest::newRow("largest code point") << std::string("\xF4\x8F\xBF\xBF");
    QTest::newRow("lone continuation") << std::string("a\x80z");
    QTest::newRow("invalid lead bytes") << std::string("\xC0\xC1\xF5\xFF");
    QTest::newRow("overlong slash") << std::string("\xC0\xAF");
    QTest::newRow("overlong three bytes") << std::string("\xE0\x80\xAF");
    QTest::newRow("surrogate") << std::string("\xED\xA0\x80");
    QTest::newRow("above U+10FFFF") << std::string("\xF4\x90\x80\x80");
    QTest::newRow("cut at the end") << std::string("ok\xCE");
    QTest::newRow("cut before ASCII") << std::string("\xE2\x82" "x");
    QTest::newRow("cut four-byte") << std::string("\xF0\x9F\x93" "y");
    QTest::newRow("latin-1 office") << std::string("Patra \xE9\xE1");
  }
  void matchesTheJsonLibrary() {
    QFETCH(std::string, text);
    std::string written = "[";
    // Wrapping the text in brackets makes written a complete JSON array that parse can check.
    appendJsonString(written, text);
    written += "]";
    // The reference is the library's compact dump with non-ASCII output kept and invalid bytes
    // replaced.
    const std::string expected =
        "[" + nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "]";
    QCOMPARE(written, expected);
    const nlohmann::json parsed = nlohmann::json::parse(written, nullptr, false);
    QVERIFY(!parsed.is_discarded());
    // Well-formed texts read back unchanged.
    if (nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore) ==
        expected.substr(1, expected.size() - 2)) {
      QCOMPARE(parsed.at(0).get<std::string>(), text);
    }
  }

  void appendsToWhatIsThere() {
    std::string out = "x";
    appendJsonString(out, "a");
    appendJsonString(out, "\"");
    // Trace: x, then the quoted a, then a quoted backslash-escaped quote, gives x"a""\"" with the
    // earlier contents left as they were.
    QCOMPARE(out, std::string("x\"a\"\"\\\"\""));
  }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "test_json_text.moc"

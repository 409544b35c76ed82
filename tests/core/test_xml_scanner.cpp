/*
 * Tests XmlScanner, a pull parser over a QIODevice that returns one token for each next() call,
 * with name, attribute, text and failure accessors. Each document goes through SteppedDevice,
 * which hands out at most a set number of bytes per read. transcript turns the tokens into one
 * line, so a single expected string checks every chunk size in kSteps. Well-formed documents must
 * give equal transcripts, and malformed ones must end in FAIL with Damaged after the tokens read
 * before the fault. ReadLimits bounds on depth and token size must give TooLarge. Saved fuzzer
 * inputs are replayed whole, byte by byte, and in mid-sized chunks.
 */
#include "core/spreadsheet/utf8_text.h"
#include "core/spreadsheet/xml_scanner.h"

#include "spreadsheet_test_files.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <map>

Q_DECLARE_METATYPE(ReadFailure)

namespace {

// Gives at most `step` bytes per read, so that chunk ends fall everywhere:
// inside names, attribute values, references, UTF-8 sequences, comments.
class SteppedDevice : public QIODevice {
 public:
  // Opened Unbuffered so QIODevice adds no buffer of its own between the scanner and readData, and
  // every read stays within step bytes.
  SteppedDevice(const QByteArray &data, qint64 step) : m_data(data), m_step(step) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  // Sequential, like a stream: no seeking and no known size.
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char *data, qint64 maxSize) override {
    // n is the smallest of the caller's room, the step and the bytes left, and 0 marks the end.
    // For example, 10 bytes with step 3 give reads of 3, 3, 3, 1 and then 0.
    const qint64 n = std::min({maxSize, m_step, qint64(m_data.size()) - m_pos});
    std::memcpy(data, m_data.constData() + m_pos, n);
    m_pos += n;
    return n;
  }
  // The device is read-only, so writes fail with -1.
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  QByteArray m_data;
  qint64 m_step;
  qint64 m_pos = 0;
};

// The namespaces the transcripts name: "{u}" for namespace "u", and so on.
const std::vector<std::string> kNamespaces{"u", "v", "http://www.w3.org/XML/1998/namespace"};

// Every token of `document` in one line: <{ns}name a=[value]> </name> [text|length] and at
// the end END, or FAIL:n with the failure's number.
QByteArray transcript(const QByteArray &document, qint64 step, ReadLimits limits = {}) {
  SteppedDevice device(document, step);
  XmlScanner scanner(&device, limits);
  std::map<int, std::string> names;
  // Each known URI is looked up once at the start, so the ids seen later map back to names; an id
  // outside the map prints as "{?}".
  for (const std::string &uri : kNamespaces) names[scanner.namespaceId(uri)] = uri;
  auto qualified = [&](int id, std::string_view name) {
    std::string out;
    // Id 0 prints without braces, so names in no namespace show bare, as in "<a>".
    if (id != 0) out = "{" + (names.count(id) ? names[id] : std::string("?")) + "}";
    return out + std::string(name);
  };
  std::string out;
  // The 1000-token cap turns a scanner that never ends into "NO END" instead of a hang.
  for (int i = 0; i < 1000; ++i) {
    switch (scanner.next()) {
      case XmlScanner::Token::StartElement:
        out += "<" + qualified(scanner.elementNamespace(), scanner.name());
        for (const XmlScanner::Attribute &attribute : scanner.attributes())
          out += " " + qualified(attribute.namespaceId, attribute.name) + "=[" +
                 std::string(attribute.value) + "]";
        out += ">";
        break;
      case XmlScanner::Token::EndElement:
        // End tags show only the local name, without the namespace.
        out += "</" + std::string(scanner.name()) + ">";
        break;
      case XmlScanner::Token::Characters:
        // Text shows its bytes and the scanner's UTF-16 length. A length that differs from
        // textFromUtf8's is flagged in the transcript, where fuzzerInputs looks for it.
        out += "[" + std::string(scanner.text()) + "|" + std::to_string(scanner.textUtf16Length()) + "]";
        if (textFromUtf8(scanner.text()).size() != scanner.textUtf16Length()) out += "WRONG LENGTH";
        break;
      case XmlScanner::Token::EndDocument:
        return QByteArray::fromStdString(out + "END");
      case XmlScanner::Token::Invalid:
        // The same form that fail() builds: FAIL: and the integer value of the failure.
        return QByteArray::fromStdString(out + "FAIL:" + std::to_string(int(scanner.failure())));
    }
  }
  return "NO END";
}

QByteArray fail(ReadFailure failure) { return "FAIL:" + QByteArray::number(int(failure)); }

// One-byte steps split every token, 2, 3 and 7 move the cut points around, and 64 KiB takes the
// short documents in one read.
const QList<qint64> kSteps{1, 2, 3, 7, 64 * 1024};

}  // namespace

class TestXmlScanner : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Well-formed documents give the same tokens however the input is cut.
  void wellFormed_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("tokens");
    // The UTF-8 byte-order mark and the declaration give no token; an empty-element tag gives a
    // start token and an end token.
    QTest::newRow("declaration, bom, empty element")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a/>\n")
        << QByteArray("<a></a>END");
    QTest::newRow("attributes in both quotes, > and the other quote inside")
        << QByteArray("<a x='1>2' y=\"it's\" z = '\"q\"' ></a >")
        << QByteArray("<a x=[1>2] y=[it's] z=[\"q\"]></a>END");
    // The length 8 counts UTF-16 units: six one-unit characters, including the newline, plus
    // U+1F600 as a surrogate pair.
    QTest::newRow("predefined entities and character references")
        << QByteArray("<a v='&lt;&amp;&#65;&#x3B1;'>&lt;&gt;&amp;&apos;&quot;&#10;&#x1F600;</a>")
        << QByteArray("<a v=[<&A\xCE\xB1]>[<>&'\"\n\xF0\x9F\x98\x80|8]</a>END");
    // Alpha and the euro sign count one unit each, U+1F600 counts two and x one, which makes 5.
    QTest::newRow("utf-8 text counts UTF-16 units")
        << QByteArray("<a>\xCE\xB1\xE2\x82\xAC\xF0\x9F\x98\x80x</a>")
        << QByteArray("<a>[\xCE\xB1\xE2\x82\xAC\xF0\x9F\x98\x80x|5]</a>END");
    // CDATA keeps &amp; as it stands, and ]]]]> leaves "]]", so that run is 10 units. Comments and
    // processing instructions drop out, and the text around them comes as separate tokens.
    QTest::newRow("CDATA, comments, processing instructions")
        << QByteArray("<!-- c --><?pi data?><a>x<![CDATA[<b>&amp;]]]]>y<!-- <b> --><?p?></a><!-- t -->")
        << QByteArray("<a>[x|1][<b>&amp;]]|10][y|1]</a>END");
    // \r\n and a lone \r both become one \n in text, while &#13; keeps a real \r. In the value,
    // each literal white space becomes a space, but &#9; stays a tab.
    QTest::newRow("line ends: text \\r\\n and \\r become \\n, attribute white space a space")
        << QByteArray("<a v='1\r\n2\t3\n4&#9;'>x\r\ny\rz&#13;</a>")
        << QByteArray("<a v=[1 2 3 4\t]>[x\ny\nz\r|6]</a>END");
    // Inside d, p is rebound to u, so p:e resolves to u. The unprefixed y has no namespace despite
    // the default one, and the xml prefix is bound without any declaration.
    QTest::newRow("default namespace and prefixes, also redeclared inside")
        << QByteArray("<r xmlns='u' xmlns:p='v'><p:c p:x='1' y='2'><d xmlns='v' xmlns:p='u'><p:e/></d></p:c>"
                      "<f xml:space='preserve'/></r>")
        << QByteArray("<{u}r><{v}c {v}x=[1] y=[2]><{v}d><{u}e></e></d></c><{u}f "
                      "{http://www.w3.org/XML/1998/namespace}space=[preserve]></f></r>END");
    // xmlns='' removes the default namespace for s and everything inside it.
    QTest::newRow("a default namespace undeclared again")
        << QByteArray("<r xmlns='u'><s xmlns=''><t/></s></r>") << QByteArray("<{u}r><s><t></t></s></r>END");
    QTest::newRow("names with dots, dashes, digits and non-ASCII letters")
        << QByteArray("<a.b-c_d1><\xCE\xB1\xCE\xB2 \xCE\xB3='1'/></a.b-c_d1>")
        << QByteArray("<a.b-c_d1><\xCE\xB1\xCE\xB2 \xCE\xB3=[1]></\xCE\xB1\xCE\xB2></a.b-c_d1>END");
    QTest::newRow("U+FEFF inside text is a character")
        << QByteArray("<a>\xEF\xBB\xBFx</a>") << QByteArray("<a>[\xEF\xBB\xBFx|2]</a>END");
    QTest::newRow("white space between elements is text")
        << QByteArray("<a>\n <b/> </a>") << QByteArray("<a>[\n |2]<b></b>[ |1]</a>END");
  }
  void wellFormed() {
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, tokens);
    for (const qint64 step : kSteps) QCOMPARE(transcript(document, step), tokens);
  }

  // Malformed documents are refused, whatever the chunk size, never read on.
  void refused_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("tokens");
    // Each tokens string holds whatever came out before the fault, followed by FAIL and the number
    // of Damaged.
    const QByteArray damaged = fail(ReadFailure::Damaged);
    // Nothing before a root element counts as a document, so both cases fail before any token.
    QTest::newRow("empty") << QByteArray() << damaged;
    QTest::newRow("only a declaration") << QByteArray("<?xml version='1.0'?>") << damaged;
    QTest::newRow("truncated in a tag") << QByteArray("<a><b x='1") << "<a>" + damaged;
    // The text token comes out before the missing end is found.
    QTest::newRow("truncated in text") << QByteArray("<a>text") << "<a>[text|4]" + damaged;
    QTest::newRow("unclosed root") << QByteArray("<a><b/>") << "<a><b></b>" + damaged;
    QTest::newRow("mismatched end tag") << QByteArray("<a><b></a></b>") << "<a><b>" + damaged;
    QTest::newRow("end tag without start") << QByteArray("</a>") << damaged;
    QTest::newRow("second root") << QByteArray("<a/><b/>") << "<a></a>" + damaged;
    QTest::newRow("text after the root") << QByteArray("<a/>x") << "<a></a>" + damaged;
    QTest::newRow("text before the root") << QByteArray("x<a/>") << damaged;
    QTest::newRow("undeclared entity") << QByteArray("<a>&nbsp;</a>") << "<a>" + damaged;
    QTest::newRow("reference without ;") << QByteArray("<a>&amp</a>") << "<a>" + damaged;
    QTest::newRow("reference to NUL") << QByteArray("<a>&#0;</a>") << "<a>" + damaged;
    QTest::newRow("reference to a surrogate") << QByteArray("<a>&#xD800;</a>") << "<a>" + damaged;
    QTest::newRow("reference past U+10FFFF") << QByteArray("<a>&#x110000;</a>") << "<a>" + damaged;
    // A fault inside a start tag yields no start token, because attributes are read together with
    // their tag.
    QTest::newRow("reference to U+FFFE") << QByteArray("<a v='&#xFFFE;'/>") << damaged;
    QTest::newRow("reference with a bad digit") << QByteArray("<a>&#12a;</a>") << "<a>" + damaged;
    QTest::newRow("invalid UTF-8 byte") << QByteArray("<a>\xFF</a>") << "<a>" + damaged;
    QTest::newRow("cut UTF-8 sequence") << QByteArray("<a>\xCE</a>") << "<a>" + damaged;
    QTest::newRow("overlong UTF-8") << QByteArray("<a>\xC0\x80</a>") << "<a>" + damaged;
    QTest::newRow("UTF-8 surrogate") << QByteArray("<a>\xED\xA0\x80</a>") << "<a>" + damaged;
    QTest::newRow("U+FFFF in text") << QByteArray("<a>\xEF\xBF\xBF</a>") << "<a>" + damaged;
    QTest::newRow("control character in text") << QByteArray("<a>\x01</a>") << "<a>" + damaged;
    QTest::newRow("control character in a value") << QByteArray("<a v='\x02'/>") << damaged;
    QTest::newRow("invalid UTF-8 in a name") << QByteArray("<a\xFF/>") << damaged;
    QTest::newRow("]]> in text") << QByteArray("<a>]]></a>") << "<a>" + damaged;
    QTest::newRow("< in a value") << QByteArray("<a v='<'/>") << damaged;
    // The unclosed value would run past </b> and 100000 spaces to a later quote; the '<' of </b>
    // inside it is refused first.
    QTest::newRow("value not closed before the next tag")
        << QByteArray("<a><b v='1></b>" + QByteArray(100'000, ' ') + "'/></a>") << "<a>" + damaged;
    QTest::newRow("unquoted value") << QByteArray("<a v=1/>") << damaged;
    QTest::newRow("attributes not apart") << QByteArray("<a v='1'w='2'/>") << damaged;
    QTest::newRow("attribute twice") << QByteArray("<a v='1' v='2'/>") << damaged;
    // Both prefixes name namespace u, so p:v and q:v are the same expanded name.
    QTest::newRow("same attribute through two prefixes")
        << QByteArray("<a xmlns:p='u' xmlns:q='u' p:v='1' q:v='2'/>") << damaged;
    QTest::newRow("undeclared element prefix") << QByteArray("<p:a/>") << damaged;
    QTest::newRow("undeclared attribute prefix") << QByteArray("<a p:v='1'/>") << damaged;
    QTest::newRow("prefix out of scope")
        << QByteArray("<a><b xmlns:p='u'/><p:c/></a>") << "<a><b></b>" + damaged;
    // Binding a prefix to an empty URI is refused.
    QTest::newRow("prefix bound to nothing") << QByteArray("<a xmlns:p=''/>") << damaged;
    QTest::newRow("name starting with a digit") << QByteArray("<1a/>") << damaged;
    QTest::newRow("space after <") << QByteArray("< a/>") << damaged;
    QTest::newRow("-- inside a comment") << QByteArray("<a><!-- x -- y --></a>") << "<a>" + damaged;
    QTest::newRow("unterminated comment") << QByteArray("<a><!-- x </a>") << "<a>" + damaged;
    QTest::newRow("CDATA outside the root") << QByteArray("<![CDATA[x]]><a/>") << damaged;
    // A DTD is refused outright, so &e; is never expanded.
    QTest::newRow("DTD") << QByteArray("<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>") << damaged;
    QTest::newRow("declaration not first") << QByteArray(" <?xml version='1.0'?><a/>") << damaged;
    QTest::newRow("declaration inside") << QByteArray("<a><?xml version='1.0'?></a>") << "<a>" + damaged;
    // Only UTF-8 is read, so a declared encoding other than UTF-8 is refused.
    QTest::newRow("another encoding")
        << QByteArray("<?xml version='1.0' encoding='ISO-8859-7'?><a>\xE1</a>") << damaged;
    // The length 10 is given explicitly so the NUL bytes stay in the QByteArray.
    QTest::newRow("UTF-16 byte-order mark") << QByteArray("\xFF\xFE<\0a\0/\0>\0", 10) << damaged;
  }
  void refused() {
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, tokens);
    for (const qint64 step : kSteps) QCOMPARE(transcript(document, step), tokens);
  }

  // Inputs kept from the fuzzer of the scanner alone (scripts/fuzz/fuzz_xml_scanner.cpp):
  // the first byte chooses a chunk size, the rest is the document, read alike in any chunks.
  void fuzzerInputs_data() {
    QTest::addColumn<QString>("path");
    // Takes the files under the fuzz fixtures whose path contains "xml-scanner"; count > 0 keeps
    // an empty directory from passing silently.
    QDirIterator it(spreadsheet_test::fixture(QStringLiteral("fuzz")), QDir::Files);
    int count = 0;
    while (it.hasNext()) {
      const QString path = it.next();
      if (!path.contains(QStringLiteral("xml-scanner"))) continue;
      QTest::newRow(qPrintable(it.fileName())) << path;
      ++count;
    }
    QVERIFY(count > 0);
  }
  void fuzzerInputs() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    QVERIFY(!input.isEmpty());
    // Byte 0 only chooses a chunk size, and the document is the rest.
    const QByteArray document = input.mid(1);
    // A step of 2^30 bytes hands the document over in one read, giving the reference transcript.
    const QByteArray whole = transcript(document, qint64(1) << 30);
    QVERIFY(!whole.contains("WRONG LENGTH"));
    QCOMPARE(transcript(document, 1), whole);
    // 2 + byte % 61 gives steps from 2 to 62. For example, a first byte of 65 gives 2 + 4 = 6.
    QCOMPARE(transcript(document, 2 + quint8(input.at(0)) % 61), whole);
  }

  // The bounds: depth, and the longest token (a text run, a tag, a comment)
  // the scanner holds, so that its buffer stays small whatever the input.
  void limits() {
    ReadLimits limits;
    // With depth 3, three nested elements read, and the fourth start tag gives TooLarge after
    // three start tokens.
    limits.maxXmlDepth = 3;
    QCOMPARE(transcript("<a><b><c/></b></a>", 7, limits), QByteArray("<a><b><c></c></b></a>END"));
    QCOMPARE(transcript("<a><b><c><d/></c></b></a>", 7, limits),
             QByteArray("<a><b><c>") + fail(ReadFailure::TooLarge));

    // Names, attributes and namespace declarations held per element.
    const QByteArray tooLarge = fail(ReadFailure::TooLarge);
    // A 5000-byte element name, attribute name or namespace URI each gives TooLarge, even with 64
    // KiB reads.
    const QByteArray longName(5000, 'n');
    QCOMPARE(transcript("<" + longName + "/>", 64 * 1024), tooLarge);
    QCOMPARE(transcript("<a " + longName + "='1'/>", 64 * 1024), tooLarge);
    QCOMPARE(transcript("<a xmlns:p='" + longName + "'/>", 64 * 1024), tooLarge);
    QByteArray attributes;
    QByteArray declarations;
    // 10001 attributes, or 10001 prefix declarations, on one element are refused. After truncate
    // drops the last attribute, 10000 remain and the element reads.
    for (int i = 0; i < 10'001; ++i) {
      attributes += " a" + QByteArray::number(i) + "='1'";
      declarations += " xmlns:p" + QByteArray::number(i) + "='u'";
    }
    QCOMPARE(transcript("<a" + attributes + "/>", 64 * 1024), tooLarge);
    QCOMPARE(transcript("<a" + declarations + "/>", 64 * 1024), tooLarge);
    attributes.truncate(attributes.lastIndexOf(' '));
    QVERIFY(transcript("<a" + attributes + "/>", 64 * 1024).endsWith("</a>END"));

    limits = ReadLimits();
    limits.maxCellChars = 1000;  // tokens up to 8 bytes a character, plus 64 KiB
    // longest = 1000 * 8 + 65536 = 73536 bytes. fits is 73436 bytes of text and passes, while
    // tooLong is 73536 + 1048576 = 1122112 bytes and fails.
    const qint64 longest = limits.maxCellChars * 8 + 64 * 1024;
    const QByteArray fits(longest - 100, 'x');
    const QByteArray tooLong(longest + 1024 * 1024, 'x');
    // Steps of 4 KiB and 1 MiB test the bound both when the long run arrives in pieces and when it
    // arrives nearly whole.
    for (const qint64 step : {qint64(4096), qint64(1) << 20}) {
      QVERIFY(transcript("<a>" + fits + "</a>", step, limits).endsWith("</a>END"));
      // For text, the start tag has already come out before FAIL. For a long value, the whole tag
      // fails, so no token comes first.
      QCOMPARE(transcript("<a>" + tooLong + "</a>", step, limits), "<a>" + fail(ReadFailure::TooLarge));
      QCOMPARE(transcript("<a v='" + tooLong + "'/>", step, limits), fail(ReadFailure::TooLarge));
      QCOMPARE(transcript("<a><!--" + tooLong + "--></a>", step, limits),
               "<a>" + fail(ReadFailure::TooLarge));
    }
  }
};

// Runs the scanner tests without a GUI application; the moc include supplies the Q_OBJECT code for
// a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestXmlScanner)
#include "test_xml_scanner.moc"

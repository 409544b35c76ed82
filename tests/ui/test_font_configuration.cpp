/*
 * Checks that the program's own font setup is in force: the theme font resolves to the embedded
 * Roboto at each weight, generic family names map to Roboto, and characters Roboto lacks are still
 * drawn by a machine font. useOwnFontConfiguration runs in main before QApplication is built. The
 * fontconfig helpers are compiled only when CORVANE_USE_FONTCONFIG is defined. Without it, the
 * generic-family test is skipped, and the fallback test runs without first checking that the
 * machine has a suitable font.
 */
#include "ui/font_configuration.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

#ifdef CORVANE_USE_FONTCONFIG
#include <fontconfig/fontconfig.h>

namespace {
// The family fontconfig picks, under the program's current rules, when asked
// for `requested`.
QString matchedFamily(const char *requested) {
  // A null FcConfig makes fontconfig use its current configuration, which here is whatever the
  // program installed.
  FcConfig *config = nullptr;
  FcPattern *wanted = FcPatternCreate();
  FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8 *>(requested));
  // Substitution must run before matching, so that aliases such as sans-serif are replaced by the
  // families the rules map them to.
  FcConfigSubstitute(config, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(config, wanted, &result);
  QString family;
  FcChar8 *name = nullptr;
  // The family stays empty when nothing matches or the match has no family entry.
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
    family = QString::fromUtf8(reinterpret_cast<const char *>(name));
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(wanted);
  return family;
}

// Whether the machine's own font set has a font with this character.
bool systemHasFontFor(char32_t character) {
  // Loads a separate configuration from the system's own files, not the program's, so the answer
  // reflects the machine's fonts; it is destroyed before returning.
  FcConfig *system = FcInitLoadConfigAndFonts();
  FcPattern *wanted = FcPatternCreate();
  FcCharSet *charset = FcCharSetCreate();
  FcCharSetAddChar(charset, character);
  FcPatternAddCharSet(wanted, FC_CHARSET, charset);
  // Only the family is listed, because only the number of matching fonts is used.
  FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet *fonts = FcFontList(system, wanted, objects);
  const bool found = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcCharSetDestroy(charset);
  FcPatternDestroy(wanted);
  FcConfigDestroy(system);
  return found;
}
}  // namespace
#endif

class TestFontConfiguration : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { Theme::apply(*qApp); }

  void embeddedRobotoDrawsEveryWeight_data() {
    QTest::addColumn<int>("weight");
    QTest::newRow("regular") << int(QFont::Normal);
    QTest::newRow("medium") << int(QFont::Medium);
    QTest::newRow("bold") << int(QFont::Bold);
  }
  void embeddedRobotoDrawsEveryWeight() {
    QFETCH(int, weight);
    const QFontInfo info(Theme::font(14, QFont::Weight(weight)));
    QCOMPARE(info.family(), QStringLiteral("Roboto"));
    // QFontInfo reports the weight actually resolved, so a substituted font or weight would fail
    // here.
    QCOMPARE(info.weight(), weight);
    QVERIFY(QFontDatabase::families().contains(Theme::iconFontFamily()));
  }

  // The program's rules are the ones in force: generic families lead to the
  // embedded font, not to whatever the machine prefers.
  void genericFamiliesLeadToRoboto_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("sans-serif") << QStringLiteral("sans-serif");
    QTest::newRow("serif") << QStringLiteral("serif");
  }
  void genericFamiliesLeadToRoboto() {
    QFETCH(QString, family);
#ifndef CORVANE_USE_FONTCONFIG
    QSKIP("the machine's font rules are not read through fontconfig here");
#else
    QCOMPARE(matchedFamily(family.toUtf8().constData()), QStringLiteral("Roboto"));
    QCOMPARE(QFontInfo(QFont(family)).family(), QStringLiteral("Roboto"));
#endif
  }

  // A character the embedded fonts lack is still drawn, by a font of the
  // machine, whenever the machine has one for it.
  void charactersOutsideTheEmbeddedFontsFallBackToTheMachine_data() {
    QTest::addColumn<uint>("character");
    QTest::newRow("cyrillic") << uint(0x0416);
    QTest::newRow("hebrew") << uint(0x05D0);
    QTest::newRow("box drawing") << uint(0x2554);
  }
  void charactersOutsideTheEmbeddedFontsFallBackToTheMachine() {
    QFETCH(uint, character);
    const QFont font = Theme::font(14);
    // Precondition: the character must be missing from Roboto, or a successful layout would say
    // nothing about fallback.
    QVERIFY(!QRawFont::fromFont(font).supportsCharacter(character));
#ifdef CORVANE_USE_FONTCONFIG
    if (!systemHasFontFor(character)) QSKIP("no font on this machine has the character");
#endif

    // Lays out the one character as a single line so that glyphRuns reveals which font actually
    // drew it.
    QTextLayout layout(QString::fromUcs4(reinterpret_cast<const char32_t *>(&character), 1),
                       font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs.first().rawFont().familyName() != QStringLiteral("Roboto"));
    QCOMPARE(runs.first().glyphIndexes().size(), 1);
    // Glyph index 0 is a font's placeholder glyph for characters it cannot draw.
    QVERIFY(runs.first().glyphIndexes().first() != 0);  // not the "missing" box
  }
};

int main(int argc, char *argv[]) {
  useOwnFontConfiguration();  // as the program does, before the application
  QApplication app(argc, argv);
  TestFontConfiguration test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "test_font_configuration.moc"

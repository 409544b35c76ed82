/*
 * Applies the program's look to the application. It registers the embedded fonts, sets the default
 * font, fills the palette from the Theme colours and installs a style sheet built from those
 * colours. Widgets then use font() and iconFontFamily(). The icon family name reflects the loaded
 * font only after apply() has registered it.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace {
// This name is kept when registering the icon font yields no family.
QString g_iconFamily = QStringLiteral("Corvane Icons");

QString styleSheet() {
  // Colours are spelled out from the Theme constants so the sheet and the
  // painted widgets never disagree.
  return QStringLiteral(R"(
QToolTip {
  background: white; color: %1; border: 1px solid #d6d7e0; border-radius: 6px; padding: 6px;
}
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: rgba(0,0,0,90); border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QHeaderView::section { font-weight: bold; background: white; border: none; padding: 6px; }
QTableView { background: white; selection-background-color: rgba(55,109,246,26);
  selection-color: %1; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }
)")
      .arg(Theme::bodyText.name(QColor::HexArgb));
}
}  // namespace

namespace Theme {

void apply(QApplication &app) {
  for (const char *file :
       {":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Medium.ttf", ":/fonts/Roboto-Bold.ttf"})
    QFontDatabase::addApplicationFont(QString::fromLatin1(file));
  const int iconId = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/CorvaneIcons.ttf"));
  const QStringList families = QFontDatabase::applicationFontFamilies(iconId);
  if (!families.isEmpty()) g_iconFamily = families.first();

  // Every widget that has no font of its own starts from Roboto at 14 pixels.
  app.setFont(font(14));

  QPalette palette = app.palette();
  palette.setColor(QPalette::Window, pageBackground);
  palette.setColor(QPalette::Base, card);
  palette.setColor(QPalette::AlternateBase, pageBackground);
  palette.setColor(QPalette::Button, card);
  palette.setColor(QPalette::WindowText, bodyText);
  palette.setColor(QPalette::Text, bodyText);
  palette.setColor(QPalette::ButtonText, bodyText);
  palette.setColor(QPalette::PlaceholderText, secondaryText);
  palette.setColor(QPalette::ToolTipBase, card);
  palette.setColor(QPalette::ToolTipText, bodyText);
  palette.setColor(QPalette::Highlight,
                   QColor(primary.red(), primary.green(), primary.blue(), 128));
  palette.setColor(QPalette::HighlightedText, bodyText);
  palette.setColor(QPalette::Link, primary);
  // Disabled widgets draw their text in the disabled colour in all three text roles.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, disabled);
  app.setPalette(palette);
  app.setStyleSheet(styleSheet());
}

QFont font(int pixelSize, QFont::Weight weight) {
  QFont f(QStringLiteral("Roboto"));
  // A pixel size rather than a point size keeps text in the same logical-pixel units as the fixed
  // layout sizes.
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  return f;
}

QString iconFontFamily() { return g_iconFamily; }

}  // namespace Theme

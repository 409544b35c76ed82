#pragma once

#include <QColor>
#include <QFont>

class QApplication;

// The one light theme of the program.
namespace Theme {
inline const QColor primary = QColor::fromRgba(0xff376df6);
inline const QColor pageBackground = QColor::fromRgba(0xffeeeffa);
inline const QColor card = Qt::white;
inline const QColor bodyText = QColor::fromRgba(0xdd000000);       // black 87 %
inline const QColor secondaryText = QColor::fromRgba(0x99000000);  // hints, secondary texts
inline const QColor disabled = QColor::fromRgba(0x4d000000);       // black 30 %
inline const QColor error = QColor::fromRgba(0xfff44336);          // red
inline const QColor success = QColor::fromRgba(0xff4caf50);
inline const QColor warning = QColor::fromRgba(0xffffc107);  // amber
inline const QColor confirmYes = QColor::fromRgba(0xff2ecc71);
inline const QColor scrim = QColor::fromRgba(0x8a000000);  // behind dialogs
// The one focus look of every button: an outline of this colour and width
// following the button's rounded shape (on a filled button, with a white gap
// between the outline and the fill), so Enter's target is always visible.
inline const QColor focusRing = primary;
constexpr int focusRingWidth = 2;

constexpr int dialogRadius = 13;
constexpr int cardRadius = 16;
constexpr int buttonRadius = 32;
constexpr int tableRowHeight = 75;

// Registers the embedded fonts and sets the palette, default font and style
// sheet on the application. Call once, after the QApplication exists.
void apply(QApplication &app);

// The Roboto font at `pointSize` pixels (sizes in this program are logical pixels).
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
// The font family name of the embedded Material icons.
QString iconFontFamily();
}  // namespace Theme

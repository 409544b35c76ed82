/*
 * Names glyphs of the embedded icon font as single UTF-16 code units and declares the two
 * functions that draw one of them, in one colour, as an icon or a pixmap. Every value here lies in
 * the Unicode private use area from 0xE000 to 0xF8FF, so each fits one char16_t and becomes
 * exactly one QChar when drawn. The names are only labels for these values; nothing here checks
 * that the font holds a glyph for each one, and a value the font lacks draws no intended icon.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Glyphs of the embedded Material icons font, by their Material names.
namespace MaterialIcon {
// Each value is passed to the font unchanged; it must match the font's own mapping.
constexpr char16_t accountCircle = 0xe853;
constexpr char16_t archive = 0xe149;
constexpr char16_t arrowCircleRight = 0xeaaa;
constexpr char16_t arrowDownward = 0xe5db;
constexpr char16_t arrowForward = 0xe5c8;
constexpr char16_t article = 0xef42;
constexpr char16_t calendarToday = 0xe935;
constexpr char16_t check = 0xe5ca;
constexpr char16_t checkBox = 0xe834;
constexpr char16_t checkBoxOutlineBlank = 0xe835;
constexpr char16_t chevronLeft = 0xe5cb;
constexpr char16_t chevronRight = 0xe5cc;
constexpr char16_t close = 0xe5cd;
constexpr char16_t contentCopy = 0xe14d;
constexpr char16_t creditCard = 0xe870;
constexpr char16_t deleteBin = 0xe872;
constexpr char16_t description = 0xe873;
constexpr char16_t errorOutline = 0xe001;
constexpr char16_t euro = 0xea15;
constexpr char16_t expandCircleDown = 0xe7cd;
constexpr char16_t filterList = 0xe152;
constexpr char16_t findInPage = 0xe880;
constexpr char16_t highlightOff = 0xe888;
constexpr char16_t hourglassEmpty = 0xe88b;
constexpr char16_t indeterminateCheckBox = 0xe909;
constexpr char16_t insertDriveFile = 0xe24d;
constexpr char16_t inventory2 = 0xe1a1;
constexpr char16_t lock = 0xe897;
constexpr char16_t people = 0xe7fb;
constexpr char16_t person = 0xe7fd;
constexpr char16_t personAdd = 0xe7fe;
constexpr char16_t save = 0xe161;
constexpr char16_t schedule = 0xe8b5;
constexpr char16_t sentimentSatisfied = 0xe813;
constexpr char16_t simCardDownload = 0xf068;
constexpr char16_t sync = 0xe627;
constexpr char16_t systemUpdateAlt = 0xe8d7;
constexpr char16_t tableChart = 0xe265;
constexpr char16_t tune = 0xe429;
constexpr char16_t warning = 0xe002;
}  // namespace MaterialIcon

// An icon drawn from one glyph of the icon font, in one colour.
QIcon materialIcon(char16_t glyph, const QColor &color);
// The icon from materialIcon rendered to a square of size by size, the glyph centred at that pixel
// size in a transparent pixmap.
QPixmap materialPixmap(char16_t glyph, const QColor &color, int size);

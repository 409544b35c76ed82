/*
 * Turns one glyph of the icon font into a QIcon whose engine draws the glyph as text each time it
 * is painted or asked for a pixmap, and materialPixmap goes through materialIcon, so both share
 * that drawing.
 */
#include "ui/icons.h"

#include "ui/theme.h"

#include <QIconEngine>
#include <QPainter>

namespace {

// Paints the glyph at whatever size the icon is asked for, so icons stay
// sharp at every size and device pixel ratio.
class GlyphIconEngine final : public QIconEngine {
 public:
  GlyphIconEngine(char16_t glyph, QColor color) : m_glyph(glyph), m_color(std::move(color)) {}

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    QFont font(Theme::iconFontFamily());
    // The glyph takes the shorter side of the rectangle, at least 1 px: a 24 by 16 rectangle gets
    // a 16 px glyph, centred.
    font.setPixelSize(qMax(1, qMin(rect.width(), rect.height())));
    painter->save();
    painter->setFont(font);
    // Only the disabled mode changes the colour; every other mode and each state use the stored
    // colour.
    painter->setPen(mode == QIcon::Disabled ? Theme::disabled : m_color);
    painter->drawText(rect, Qt::AlignCenter, QString(QChar(m_glyph)));
    painter->restore();
  }

  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // Filled transparent first, so only the glyph itself is opaque.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(), size), mode, state);
    return pixmap;
  }

  // The copy keeps the glyph and colour, so a detached icon draws the same.
  QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph, m_color); }

 private:
  char16_t m_glyph;
  QColor m_color;
};

}  // namespace

QIcon materialIcon(char16_t glyph, const QColor &color) {
  return QIcon(new GlyphIconEngine(glyph, color));
}

QPixmap materialPixmap(char16_t glyph, const QColor &color, int size) {
  return materialIcon(glyph, color).pixmap(size, size);
}

/*
 * Builds a centred label with a fixed text, a 16-pixel font, 30-pixel margins and the
 * secondary-text colour.
 */
#include "ui/templates/no_more_data.h"

#include "ui/theme.h"

NoMoreData::NoMoreData(QWidget *parent)
    : QLabel(QStringLiteral("Δεν υπάρχουν άλλα δεδομένα"), parent) {
  setObjectName(QStringLiteral("noMoreData"));
  setFont(Theme::font(16));
  setAlignment(Qt::AlignCenter);
  setContentsMargins(30, 30, 30, 30);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Theme::secondaryText);
  setPalette(palette);
}

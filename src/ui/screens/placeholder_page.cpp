/*
 * Puts a centred notice, in the theme's secondary text colour, into the given page through a new
 * vertical layout.
 */
#include "ui/screens/placeholder_page.h"

#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

void fillWithPlaceholder(QWidget *page) {
  auto *label = new QLabel(QStringLiteral("Η σελίδα αυτή δεν είναι ακόμη διαθέσιμη."), page);
  label->setObjectName(QStringLiteral("placeholderText"));
  label->setFont(Theme::font(16));
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Theme::secondaryText);
  label->setPalette(palette);
  // Qt will not replace a layout a widget already has, so the page must not have one yet.
  auto *layout = new QVBoxLayout(page);
  layout->addWidget(label);
}

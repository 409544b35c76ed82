/*
 * Builds a chooser that lists `entries` as flat buttons in a scrolling column under an optional
 * icon and a wrapping title. Pressing an entry records its text and closes the dialog; "Ακύρωση"
 * closes it with nothing recorded. Neither a press on the scrim nor Escape closes it. The recorded
 * text sits in one shared optional that the entry handlers write and the closed() handler passes
 * to the callback, so the callback always runs after the overlay has closed and gets nullopt on
 * cancel.
 */
#include "ui/dialogs/multi_select_dialog.h"

#include "ui/dialogs/date_picker.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {
const QColor kIconColor = QColor::fromRgba(0xffff9800);  // orange
constexpr int kWidth = 400;
}  // namespace

ModalOverlay *multiSelectDialog(QWidget *context, const QString &title, const QStringList &entries,
                                MultiSelectCallback callback) {
  // A glyph of 0 is read by the other overload as no icon.
  return multiSelectDialog(context, title, entries, 0, std::move(callback));
}

ModalOverlay *multiSelectDialog(QWidget *context, const QString &title, const QStringList &entries,
                                char16_t iconGlyph, MultiSelectCallback callback) {
  auto *overlay = new ModalOverlay(context, {.closeOnOutsideTap = false, .closeOnEscape = false});
  overlay->setObjectName(QStringLiteral("multiSelectDialog"));
  QFrame *card = overlay->card();
  auto *cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(24, 24, 24, 12);
  // A fixed width, so a long title wraps instead of widening the dialog.
  auto *content = new QWidget(card);
  // 400 minus the card's 24 px left and right margins leaves 352 px for the content.
  content->setFixedWidth(kWidth - 48);
  cardLayout->addWidget(content);
  auto *layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  if (iconGlyph) {
    auto *icon = new QLabel(content);
    icon->setObjectName(QStringLiteral("titleIcon"));
    icon->setPixmap(materialIcon(iconGlyph, kIconColor).pixmap(40, 40, QIcon::Normal));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addSpacing(10);
  }
  auto *titleLabel = new QLabel(title, content);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setFont(Theme::font(20, QFont::Medium));
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  layout->addWidget(titleLabel);
  layout->addSpacing(16);

  // Shared because every entry handler and the closed() handler outlive this function and must see
  // the same value; it starts empty, so a cancel reports nullopt.
  auto result = std::make_shared<std::optional<QString>>();

  // Created without a parent; setWidget below hands it to the scroll area.
  auto *list = new QWidget;
  list->setObjectName(QStringLiteral("entryList"));
  auto *listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 8, 0);  // room for the always-visible scroll bar
  listLayout->setSpacing(0);
  for (qsizetype i = 0; i < entries.size(); ++i) {
    auto *entry = new QPushButton(entries.at(i), list);
    // Named by index (entry_0, entry_1, …), so entries with equal text still have distinct names.
    entry->setObjectName(QStringLiteral("entry_%1").arg(i));
    entry->setFlat(true);
    entry->setCursor(Qt::PointingHandCursor);
    entry->setFont(Theme::font(16));
    entry->setStyleSheet(
        QStringLiteral(
            "QPushButton { text-align: left; padding: 8px; border: none; border-radius: 8px;"
            "  color: %1; }"
            "QPushButton:hover, QPushButton:focus { background: rgba(55,109,246,20); }"
            "QPushButton:pressed { background: rgba(55,109,246,45); }")
            .arg(Theme::bodyText.name(QColor::HexArgb)));
    // The text is set before dismiss, because dismiss emits closed() at once and the callback
    // reads it then.
    QObject::connect(entry, &QPushButton::clicked, overlay,
                     [overlay, result, text = entries.at(i)] {
                       *result = text;
                       overlay->dismiss();
                     });
    listLayout->addWidget(entry);
  }
  // When the area is taller than the list, the entries stay at the top.
  listLayout->addStretch(1);

  auto *scroll = new QScrollArea(content);
  scroll->setObjectName(QStringLiteral("entryScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(list);
  // Ask for the whole list; the card's height limit makes it scroll instead.
  scroll->setMinimumHeight(qMin(list->sizeHint().height(), 120));
  // The scroll area's size hint follows the list, so the card grows to the list's height until the
  // overlay's maximum size stops it.
  scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  layout->addWidget(scroll, 1);

  layout->addSpacing(8);
  auto *cancel =
      makeChooserButton(QStringLiteral("Ακύρωση"), QStringLiteral("cancelButton"), content);
  layout->addWidget(cancel, 0, Qt::AlignRight);
  // Leaves the result empty, so the callback receives nullopt.
  QObject::connect(cancel, &QPushButton::clicked, overlay, &ModalOverlay::dismiss);

  // The callback is moved into the handler; closed() fires once per opening, whether from dismiss
  // or from destruction while still open, and an empty callback is skipped.
  QObject::connect(overlay, &ModalOverlay::closed, overlay,
                   [result, callback = std::move(callback)] {
                     if (callback) callback(*result);
                   });
  overlay->open();
  return overlay;
}

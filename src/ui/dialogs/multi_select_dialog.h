#pragma once

#include "ui/dialogs/modal_overlay.h"

#include <QStringList>

#include <functional>
#include <optional>

// Chooses exactly one entry of a list of texts. Neither a press outside nor
// Escape closes it: only an entry (which gives that entry) or "Ακύρωση"
// (which gives nothing). The title may hold line breaks; an optional icon
// glyph (a MaterialIcon) is drawn in orange above it. The entries scroll
// when there are more than fit. Returns at once; `callback` runs exactly
// once, after the dialog has closed.
// Object names: overlay "multiSelectDialog", entries "entry_<index>",
// "cancelButton".
using MultiSelectCallback = std::function<void(const std::optional<QString> &entry)>;
ModalOverlay *multiSelectDialog(QWidget *context, const QString &title, const QStringList &entries,
                                MultiSelectCallback callback);
ModalOverlay *multiSelectDialog(QWidget *context, const QString &title, const QStringList &entries,
                                char16_t iconGlyph, MultiSelectCallback callback);

#pragma once

#include "ui/dialogs/modal_overlay.h"

// Tells the user where a just-written file was saved: the path in a
// read-only field, a copy button that puts it on the clipboard (the dialog
// stays open), "ΟΚ" to close, and "Άνοιγμα αρχείου" to close and then open
// the file with openFile. A press outside closes it too. Returns at once.
// The field holds the full path; until it is clicked it shows the path cut to
// fit with the file name whole (see elidedPath), which its line edit's
// property "shownText" also holds. "ΟΚ" has the focus at first.
// Object names: overlay "showDownloadedFileDialog", field "pathField",
// buttons "copyButton", "okButton", "openButton".
ModalOverlay *showDownloadedFileDialog(QWidget *context, const QString &path);

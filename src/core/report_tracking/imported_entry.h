#pragma once

#include <QList>
#include <QString>

// One protocol number read from a spreadsheet row, with the notes of its
// second cell (the empty text when there are none).
struct ImportedEntry {
  QString protocolNumber;
  QString notes;
};
using ImportedEntries = QList<ImportedEntry>;

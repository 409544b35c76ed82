#pragma once

#include <QString>

// One protocol number read from a spreadsheet row, with the row's notes.
struct ImportedEntry {
  QString protocolNumber;  // the first cell in text form, never trimmed
  QString notes;           // the second cell's text; empty when there is none

  friend bool operator==(const ImportedEntry &, const ImportedEntry &) = default;
};

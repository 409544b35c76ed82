#pragma once

#include <QList>
#include <QString>
#include <functional>

enum class CellKind { Empty, Text, Number, Boolean, Date, Error };

// One cell as the reader gives it: its kind and its text form. Numbers are
// digits for integers ("1234567") and otherwise the shortest text that reads
// back to the same value; dates are "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or
// "HH:mm:ss"; booleans "TRUE" or "FALSE"; errors as the file shows them
// ("#DIV/0!"); text as stored, paragraphs joined by "\n".
//
// A reader told that the text is not wanted (see TextWanted) gives a
// non-empty text cell without its text, marked textOmitted.
struct Cell {
  CellKind kind = CellKind::Empty;
  QString text;
  bool textOmitted = false;

  bool isEmpty() const { return kind == CellKind::Empty || (text.isEmpty() && !textOmitted); }
  friend bool operator==(const Cell &, const Cell &) = default;
};

// The first cells of one row (as many as the reader was asked for; missing
// cells are Empty).
using CellRow = QList<Cell>;

// Receives the rows of a sheet in order: the 0-based index of the row, how
// many identical rows it stands for (ods stores runs of equal rows once), and
// its first cells. Returns false to stop reading.
using RowSink = std::function<bool(qint64 row, qint64 repeat, const CellRow &cells)>;

// Asked before each row: whether the sink still needs the text of the row's
// text cells (false: only which cells are empty, and their kinds). Saves
// making strings that would be thrown away; every check that can refuse the
// file is made either way.
using TextWanted = std::function<bool()>;

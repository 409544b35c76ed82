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
struct Cell {
  CellKind kind = CellKind::Empty;
  QString text;

  bool isEmpty() const { return kind == CellKind::Empty || text.isEmpty(); }
  friend bool operator==(const Cell &, const Cell &) = default;
};

// The first cells of one row (as many as the reader was asked for; missing
// cells are Empty).
using CellRow = QList<Cell>;

// Receives the rows of a sheet in order: the 0-based index of the row, how
// many identical rows it stands for (ods stores runs of equal rows once), and
// its first cells. Returns false to stop reading.
using RowSink = std::function<bool(qint64 row, qint64 repeat, const CellRow &cells)>;

#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// Writes an xlsx workbook of one worksheet whose cells are all text (inline
// strings), straight from the caller's rows: the worksheet is generated while
// it is compressed, so memory stays flat however many rows there are.
// Compressed at zlib's fastest level: a worksheet of text is written several
// times faster than at the default level, for a file about a third larger.
struct XlsxTextSheet {
  QString name;            // the worksheet's name (at most 31 characters, no []:*?/\)
  qsizetype rowCount = 0;  // rows 1..rowCount
  int columnCount = 0;     // columns A.. (at most 26)
  // The text of a cell; an empty text leaves the cell out. At most
  // maxCellChars characters (the caller checks).
  std::function<QString(qsizetype row, int column)> cellText;
};

namespace XlsxTextWriter {
// What one worksheet cell holds.
inline constexpr qsizetype maxCellChars = 32767;

// Writes `sheet` as the workbook at `path` (replacing what is there). Null
// when the whole file was written, otherwise what went wrong (for the log).
QString write(const QString &path, const XlsxTextSheet &sheet);
}  // namespace XlsxTextWriter

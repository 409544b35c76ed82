#pragma once

#include <QDate>
#include <QList>
#include <QString>

// The xlsx file of all registered protocol numbers that administrators
// export: one sheet "Sheet1", no heading row, one row per number with its
// protocol number, user name and date, all stored as text cells (a 17-digit
// number stored as a number would lose its last digits in spreadsheet
// programs).

struct ExportRow {
  QString protocolNumber;
  QString userName;
  QString date;
};

struct ExportResult {
  QString path;   // absolute path of the written file when ok
  QString error;  // Greek message when the file could not be written; null when ok
  bool ok() const { return error.isNull(); }
};

// "dd_MM_yyyy_missing_protocol_numbers.xlsx" for `day`.
inline QString exportFileName(const QDate &day) {
  return day.toString(QStringLiteral("dd_MM_yyyy")) +
         QStringLiteral("_missing_protocol_numbers.xlsx");
}

// The folder the export writes into, relative to the working directory:
// "assets/generated" (the separator of the platform is used on disk).
inline QString exportFolder() { return QStringLiteral("assets/generated"); }

// Writes `rows` as the workbook `fileName` inside `folder` (created with its
// parents when missing). The workbook is written to a temporary file in the
// same folder and renamed over `fileName` only once complete, so a failed
// export never leaves a truncated file where the previous one stood. Pure:
// may run on any thread.
ExportResult writeProtocolNumbersWorkbook(const QList<ExportRow> &rows, const QString &folder,
                                          const QString &fileName);

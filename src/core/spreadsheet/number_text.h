#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Text forms of the values a workbook stores, the same whichever program
// wrote it. All give nothing for a malformed value.

// A number as written in the file ("1234567", "0.1", "1.23456789012346E+016"):
// an integer literal keeps its digits exactly (no sign "+", no leading zeros),
// also beyond what a double holds; any other number that has an integer value
// gives that integer's digits, never an exponent ("12345678901234600"); other
// numbers give the shortest text that reads back to the same double ("0.1").
std::optional<QString> numberText(QStringView literal);

// A spreadsheet date serial (days since 1899-12-30, or since 1904-01-01 in a
// 1904 workbook): "yyyy-MM-dd" for whole days, "yyyy-MM-dd HH:mm:ss"
// otherwise, "HH:mm:ss" for a time alone (a serial below 1). Nothing when out
// of the years 1-9999.
std::optional<QString> dateSerialText(double serial, bool date1904);

// An ISO 8601 date or date-time ("2024-01-05", "2024-01-05T10:30:00.5"),
// in the forms of dateSerialText.
std::optional<QString> isoDateText(QStringView iso);

// An ISO 8601 duration as ods stores times ("PT10H30M00S") as "HH:mm:ss".
std::optional<QString> isoDurationText(QStringView duration);

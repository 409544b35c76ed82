#pragma once

#include "core/spreadsheet/imported_entry.h"

#include <QList>

#include <functional>
#include <optional>

class QWidget;

// Asks for an xlsx or ods file, reads one sheet of it and gives its protocol
// numbers with their notes, or nothing when the user gives up or the file is
// refused (the refusal shown in an error dialog "Αδυναμία εισαγωγής"). While
// the file is checked a still loading dialog is shown over `context`; a
// workbook with several sheets asks which one over that dialog. The file is
// read off the interface thread, so the window keeps drawing. Returns at
// once; `done` runs exactly once, unless `context` is destroyed first.
using ImportCallback = std::function<void(const std::optional<QList<ImportedEntry>> &entries)>;
void importProtocolNumbersFromFile(QWidget *context, ImportCallback done);

#pragma once

#include <QString>

#include <functional>

// Asks the system to open the file at `path` with the application associated
// with its type. The outcome is ignored: a failure shows nothing.
void openFile(const QString &path);

// For tests: while set, openFile hands the path to `handler` instead of the
// system. An empty handler restores the system's opener.
void setOpenFileHandler(std::function<void(const QString &path)> handler);

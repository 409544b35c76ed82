#pragma once

#include <QIcon>

// The program's icon (data/corvane.svg, embedded as PNG renditions from 16 to
// 256 pixels): for the window, the task bar and the desktop entry. Each size
// is read only when something asks for it.
QIcon appIcon();

#pragma once

#include <QStringList>

// The offices offered by every office chooser, in their order of display.
// The list is the same for every user and never changes while the program runs.
extern const QStringList offices;

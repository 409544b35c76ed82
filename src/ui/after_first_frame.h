#pragma once

#include <functional>

class QWidget;

// Runs `work` once, soon after `widget` has been drawn for the first time:
// for what the first frame must not wait for (loading the network module,
// setting the window icon). A window must have been shown already. Nothing
// runs if the widget goes first.
void afterFirstFrame(QWidget *widget, std::function<void()> work);

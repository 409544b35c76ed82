#pragma once

class QWidget;

// Fills `page` with a notice that it is not available yet. Used by the pages
// of modules still being built.
void fillWithPlaceholder(QWidget *page);

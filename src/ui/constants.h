#pragma once

#include <functional>

class QToolButton;
class QWidget;

// The in-page "loading" indicator that tables show in their place while
// their rows are being fetched: a spinning indicator over "Γίνεται λήψη δεδομένων".
QWidget *loadingWidget(QWidget *parent = nullptr);

// The small buttons beside a table column's title: SetFilter (slider
// controls, no tooltip) opens the column's filter chooser, ClearFilter (a
// cross in a circle, tooltip "Αφαίρεση φίλτρου") removes the filter.
QToolButton *SetFilter(std::function<void()> action, QWidget *parent = nullptr);
QToolButton *ClearFilter(std::function<void()> action, QWidget *parent = nullptr);

#pragma once

#include <QFrame>
#include <QJsonArray>
#include <QWidget>

class QAbstractScrollArea;
class QBoxLayout;

// Pieces the report-tracking pages share.
namespace TrackingPage {

// The white card with rounded corners (radius 16) the tables stand in.
QFrame *card(QWidget *parent = nullptr);

// A row of buttons floating over the bottom-right corner of `host` (gap 16
// between them, 16 from the edges); it follows the host's size. Add the
// buttons to the returned widget's layout.
QWidget *floatingButtons(QWidget *host);

// Scrolls back to the top in 250 ms with a fast-out, slow-in curve.
void scrollToTop(QAbstractScrollArea *area);

// Shows `page` over the whole window of `context` (it follows the window's
// size) until the page is deleted.
void openFullPage(QWidget *context, QWidget *page);

// The failed view: a red warning triangle over "Κάτι πήγε στραβά".
QWidget *failedView(QWidget *parent = nullptr);

// The title "Εισαγωγή από αρχείο" of the import pages, bold and centred.
QWidget *importTitle(QWidget *parent = nullptr);

}  // namespace TrackingPage

// The history of one protocol number: a clock and "Ιστορικό αριθμού
// πρωτοκόλλου", one line per entry in the reply's order, the end marker, and
// "Κλείσιμο". At most 333 high, its list scrolls; a press outside closes it.
// Object name "historyDialog".
enum class HistoryKind { Daily, Box };
QWidget *showHistoryDialog(QWidget *context, const QJsonArray &entries, HistoryKind kind);

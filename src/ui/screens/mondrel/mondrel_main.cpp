/*
 * Makes Mondrel's landing screen from four tabs, each with an icon, a label and a factory for its
 * page. The factories capture context by reference, so the AppContext must outlive this screen.
 * LandingScreen calls each factory only when its tab is first selected, which makes the first
 * tab's page at construction.
 */
#include "ui/screens/mondrel/mondrel_main.h"

#include "ui/icons.h"
#include "ui/screens/mondrel/daily_submissions.h"
#include "ui/screens/mondrel/daily_submissions_table.h"
#include "ui/screens/mondrel/receipt_submissions.h"
#include "ui/screens/mondrel/receipt_submissions_table.h"

MondrelMain::MondrelMain(AppContext &context, QWidget *parent)
    : LandingScreen(
          {
              {MaterialIcon::article, QStringLiteral("Ημερήσια Συλλεχθέντα Στοιχεία"),
               [&context] { return new DailySubmissions(context); }},
              {MaterialIcon::creditCard, QStringLiteral("Υποβολή Αποδεικτικού Συναλλαγής"),
               [&context] { return new ReceiptSubmissions(context); }},
              {MaterialIcon::tableChart, QStringLiteral("Πίνακας Ημερήσιων Συλλεχθέντων Στοιχείων"),
               [&context] { return new DailySubmissionsTable(context); }},
              {MaterialIcon::tableChart, QStringLiteral("Πίνακας Αποδεικτικών Συναλλαγής"),
               [&context] { return new ReceiptSubmissionsTable(context); }},
          },
          parent) {
  setObjectName(QStringLiteral("mondrelMain"));
}

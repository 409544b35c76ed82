/*
 * Page of Mondrel's fourth and last tab; for now its only content is the notice from
 * fillWithPlaceholder.
 */
#include "ui/screens/mondrel/receipt_submissions_table.h"

#include "ui/app_context.h"
#include "ui/screens/placeholder_page.h"

ReceiptSubmissionsTable::ReceiptSubmissionsTable(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars) {
  setObjectName(QStringLiteral("receiptSubmissionsTable"));
  fillWithPlaceholder(this);
}

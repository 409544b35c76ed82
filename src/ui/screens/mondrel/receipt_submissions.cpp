/*
 * Page of Mondrel's second tab; for now its only content is the notice from fillWithPlaceholder.
 */
#include "ui/screens/mondrel/receipt_submissions.h"

#include "ui/app_context.h"
#include "ui/screens/placeholder_page.h"

ReceiptSubmissions::ReceiptSubmissions(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars) {
  setObjectName(QStringLiteral("receiptSubmissions"));
  fillWithPlaceholder(this);
}

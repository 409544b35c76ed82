/*
 * Declares the page of Mondrel's fourth tab, which keeps a reference to the session's GlobalVars.
 */
#pragma once

#include <QWidget>

struct AppContext;
struct GlobalVars;

class ReceiptSubmissionsTable : public QWidget {
  Q_OBJECT

 public:
  explicit ReceiptSubmissionsTable(AppContext &context, QWidget *parent = nullptr);

 private:
  GlobalVars &globalVarsInstance;
};

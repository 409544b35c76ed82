/*
 * Declares the page of Mondrel's second tab, which keeps a reference to the session's GlobalVars.
 */
#pragma once

#include <QWidget>

struct AppContext;
struct GlobalVars;

class ReceiptSubmissions : public QWidget {
  Q_OBJECT

 public:
  explicit ReceiptSubmissions(AppContext &context, QWidget *parent = nullptr);

 private:
  GlobalVars &globalVarsInstance;
};

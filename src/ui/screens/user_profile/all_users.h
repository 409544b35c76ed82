#pragma once

#include "core/services/mondrel_client.h"

#include <QJsonArray>
#include <QWidget>

#include <functional>

struct AppContext;
struct GlobalVars;
class QStackedWidget;
class QTableView;
class UserListModel;

// The list of the server's users, for administrators: every user but the
// deleted ones, each with a button that deletes the user after a
// confirmation. The list is fetched when the page is made, and again each
// time the page comes back into view (another tab was shown meanwhile), as
// if it were made anew; it is not fetched again after a deletion.
class AllUsers : public QWidget {
  Q_OBJECT

 public:
  explicit AllUsers(AppContext &context, QWidget *parent = nullptr);

  // Asks the server for the users; `done` gets the reply's "data", or
  // nothing when the request failed.
  void getAllUsers(std::function<void(std::optional<QJsonArray> users)> done);
  // Asks "Είστε σίγουροι...;" with the login name; "Ναι" runs doUserDelete.
  void handleUserDelete(const QString &username);
  // Deletes the user behind the loading dialog and reports the outcome.
  void doUserDelete(const QString &username);

  QTableView *table() const { return m_table; }
  UserListModel *model() const { return m_model; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  QWidget *buildErrorPanel();
  QWidget *buildTablePage();
  void loadUsers();
  void showUsers(const QJsonArray &users);
  void fitTableHeight();

  GlobalVars &globalVarsInstance;
  MondrelClient m_client;
  QStackedWidget *m_pages = nullptr;
  QWidget *m_errorPanel = nullptr;
  QWidget *m_tablePage = nullptr;
  QTableView *m_table = nullptr;
  UserListModel *m_model = nullptr;
  QWidget *m_loading = nullptr;
  bool m_hidden = false;  // hidden by the program (another tab) since the last fetch
};

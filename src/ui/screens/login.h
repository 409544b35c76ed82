#pragma once

#include <QPointer>
#include <QWidget>

struct AppContext;
struct GlobalVars;
class CmTextField;
class LoadingDialog;
class QLabel;
class QToolButton;
enum class UpdateState;
class FocusNode;
class TextController;

// The login screen: user name, password, "Σύνδεση". A successful login
// fills the session and puts the home screen in its place for good.
class Login : public QWidget {
  Q_OBJECT

 public:
  explicit Login(AppContext &context, QWidget *parent = nullptr);

  // One login attempt from the current contents of the form.
  void handleLogin();
  // Enlarges the window to 1650 x 1000, centres it and maximises it.
  void setWindowFullscreen();

  // The update check: finishes a pending update, compares the published
  // version with the program's own and installs another one; the state line
  // at the bottom edge tells how it went. Started once the screen is first
  // drawn, and by the retry button; the form stays usable meanwhile.
  void checkForUpdates();

  // The state line at the bottom edge.
  QWidget *updateStateArea() const { return m_updateStateArea; }

 private:
  void loginSucceeded(const QJsonObject &reply, const QString &userName);
  void loginFailed(const QString &message);
  void setUpdateState(UpdateState state);

  AppContext &m_context;
  GlobalVars &globalVarsInstance;
  TextController *m_userName;
  TextController *m_password;
  FocusNode *m_userNameFocus;
  FocusNode *m_passwordFocus;
  CmTextField *m_userNameField;
  CmTextField *m_passwordField;
  QWidget *m_updateStateArea;
  QToolButton *m_retryButton;
  QLabel *m_updateStateText;
  QPointer<LoadingDialog> m_downloadDialog;
};

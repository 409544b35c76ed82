#pragma once

#include <QWidget>

struct AppContext;
struct GlobalVars;
class CmTextField;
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

  // The place at the bottom edge kept for the update check's state line.
  QWidget *updateStateArea() const { return m_updateStateArea; }

 private:
  void loginSucceeded(const QJsonObject &reply, const QString &userName);
  void loginFailed(const QString &message);

  AppContext &m_context;
  GlobalVars &globalVarsInstance;
  TextController *m_userName;
  TextController *m_password;
  FocusNode *m_userNameFocus;
  FocusNode *m_passwordFocus;
  CmTextField *m_userNameField;
  CmTextField *m_passwordField;
  QWidget *m_updateStateArea;
};

/*
 * Builds the login form (a greeting, user-name and password fields, and a login button on a
 * painted panel) plus a state line at the bottom for the update check. The check starts after the
 * first frame and again from the retry button; its observer drives a loading dialog while an
 * update downloads. handleLogin validates the fields, shows a loading dialog and sends the
 * credentials. A good reply fills the session in GlobalVars and has the router replace this screen
 * with Home. A failed one closes the topmost overlay, shows an error dialog and then returns focus
 * to the user-name field.
 */
#include "ui/screens/login.h"

#include "core/global_vars.h"
#include "core/services/report_tracking_client.h"
#include "core/services/update_checker.h"
#include "ui/after_first_frame.h"
#include "ui/app_context.h"
#include "ui/app_shell.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/loading_dialog.h"
#include "ui/icons.h"
#include "ui/router.h"
#include "ui/screens/home.h"
#include "ui/templates/card_button.h"
#include "ui/templates/cm_text_field.h"
#include "ui/templates/focus_node.h"
#include "ui/templates/text_controller.h"
#include "ui/theme.h"

#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kFailureTitle = QStringLiteral("Αποτυχία σύνδεσης");
const QString kNoOfficeMessage =
    QStringLiteral("Η απάντηση του σέρβερ δεν περιέχει το γραφείο του χρήστη.");
constexpr int kColumnWidth = 400;
constexpr int kStateLineHeight = 28;

// The rounded primary-colour panel behind the login button, with a light
// shadow painted as fading rings (cheaper at start-up than a blur effect).
class ButtonPanel : public QWidget {
 public:
  static constexpr int shadow = 4;
  static constexpr int radius = 24;

  explicit ButtonPanel(QWidget *content) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(shadow, shadow, shadow, shadow);
    layout->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel is inset by the shadow width on every side, so the rings have room inside the
    // widget.
    const QRectF panel = QRectF(rect()).adjusted(shadow, shadow, -shadow, -shadow);
    // Rings go from the widest (4) inward, each grown by its number, shifted 2 px down and filled
    // at alpha 10; where they overlap they stack, so the shadow darkens toward the panel. Ring 4
    // reaches 4 px past the left and right edges, 2 px above and 6 px below.
    for (int ring = shadow; ring >= 1; --ring) {
      QPainterPath path;
      path.addRoundedRect(panel.adjusted(-ring, -ring + 2, ring, ring + 2), radius + ring,
                          radius + ring);
      painter.fillPath(path, QColor(0, 0, 0, 10));
    }
    // The panel is painted last, covering the inner part of every ring.
    QPainterPath path;
    path.addRoundedRect(panel, radius, radius);
    painter.fillPath(path, Theme::primary);
  }
};
}  // namespace

Login::Login(AppContext &context, QWidget *parent)
    : QWidget(parent),
      m_context(context),
      globalVarsInstance(context.globalVars),
      m_userName(new TextController(this)),
      m_password(new TextController(this)),
      m_userNameFocus(new FocusNode(this)),
      m_passwordFocus(new FocusNode(this)) {
  setObjectName(QStringLiteral("login"));
  setAutoFillBackground(true);

  auto *greeting = new QLabel(QStringLiteral("Καλώς ορίσατε."));
  greeting->setFont(Theme::font(24));
  greeting->setAlignment(Qt::AlignCenter);

  CmTextField::Options user;
  user.hintText = QStringLiteral("Όνομα χρήστη");
  user.controller = m_userName;
  user.focusNode = m_userNameFocus;
  user.nextFocusNode = m_passwordFocus;
  user.suffixIcon = materialIcon(MaterialIcon::person, Theme::secondaryText);
  user.radius = 25;
  user.autofocus = true;
  m_userNameField = new CmTextField(user);
  m_userNameField->setObjectName(QStringLiteral("userNameField"));

  CmTextField::Options password;
  password.hintText = QStringLiteral("Κωδικός πρόσβασης");
  password.controller = m_password;
  password.focusNode = m_passwordFocus;
  password.onLastFieldSubmitted = [this] { handleLogin(); };
  password.suffixIcon = materialIcon(MaterialIcon::lock, Theme::secondaryText);
  password.radius = 25;
  password.isPassword = true;
  m_passwordField = new CmTextField(password);
  m_passwordField->setObjectName(QStringLiteral("passwordField"));

  auto *button = new CardButton(
      QStringLiteral("Σύνδεση"), [this] { handleLogin(); }, QIcon(),
      materialIcon(MaterialIcon::arrowForward, Qt::white));
  button->setObjectName(QStringLiteral("loginButton"));
  auto *panel = new ButtonPanel(button);
  panel->setObjectName(QStringLiteral("loginButtonPanel"));

  auto *column = new QWidget;
  column->setFixedWidth(kColumnWidth);
  auto *columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(12);
  columnLayout->addWidget(greeting);
  columnLayout->addSpacing(8);
  columnLayout->addWidget(m_userNameField);
  columnLayout->addWidget(m_passwordField);
  columnLayout->addSpacing(8);
  columnLayout->addWidget(panel);

  m_updateStateArea = new QWidget;
  m_updateStateArea->setObjectName(QStringLiteral("updateStateArea"));
  m_updateStateArea->setFixedHeight(kStateLineHeight);
  m_retryButton = new QToolButton(m_updateStateArea);
  m_retryButton->setObjectName(QStringLiteral("updateRetryButton"));
  m_retryButton->setIcon(materialIcon(MaterialIcon::errorOutline, Theme::error));
  m_retryButton->setIconSize(QSize(18, 18));
  m_retryButton->setAutoRaise(true);
  m_retryButton->setCursor(Qt::PointingHandCursor);
  m_retryButton->setToolTip(QStringLiteral("Προσπαθήστε ξανά"));
  m_retryButton->setFocusPolicy(Qt::NoFocus);  // Tab stays in the form
  // Keeping its size when hidden stops the state text from jumping sideways whenever the retry
  // button appears or disappears.
  QSizePolicy keepPlace = m_retryButton->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);  // an empty space of the same place
  m_retryButton->setSizePolicy(keepPlace);
  connect(m_retryButton, &QToolButton::clicked, this, [this] { checkForUpdates(); });
  m_updateStateText = new QLabel(m_updateStateArea);
  m_updateStateText->setObjectName(QStringLiteral("updateStateText"));
  QFont stateFont = Theme::font(16);
  stateFont.setPointSize(12);
  m_updateStateText->setFont(stateFont);
  auto *stateLayout = new QHBoxLayout(m_updateStateArea);
  stateLayout->setContentsMargins(8, 0, 8, 4);
  stateLayout->setSpacing(4);
  stateLayout->addWidget(m_retryButton);
  stateLayout->addWidget(m_updateStateText);
  stateLayout->addStretch(1);
  // The line reads as checking from the start, before the deferred check has begun.
  setUpdateState(UpdateState::Checking);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(column, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  layout->addWidget(m_updateStateArea);

  // Tab order runs user name, password, then login button; the retry button is left out by its
  // NoFocus policy.
  setTabOrder(m_userNameField, m_passwordField);
  setTabOrder(m_passwordField, button);


  // Once the form is on the screen: loading the network module and the TLS
  // library takes longer than drawing it, so the window never waits for them.
  afterFirstFrame(this, [this] { checkForUpdates(); });
}

void Login::checkForUpdates() {
  // Every run, a retry included, first resets the line to checking and hides the retry button.
  setUpdateState(UpdateState::Checking);
  // With no update service in the context, nothing further happens.
  if (!m_context.updates) return;
  UpdateChecker::Observer observer;
  // The dialog is held in a QPointer, so the progress and end callbacks do nothing once it has
  // been destroyed.
  observer.downloadStarted = [this] {
    m_downloadDialog = showLoadingDialog(this, QStringLiteral("Γίνεται λήψη νέας ενημέρωσης..."));
  };
  observer.progress = [this](qint64 received, qint64 total) {
    if (m_downloadDialog) m_downloadDialog->setProgress(received, total);
  };
  observer.downloadEnded = [this] {
    if (m_downloadDialog) m_downloadDialog->dismiss();
  };
  m_context.updates->checkForUpdates(this, std::move(observer),
                                    [this](UpdateState state) { setUpdateState(state); });
}

void Login::setUpdateState(UpdateState state) {
  m_updateStateText->setText(updateStateText(state));
  m_retryButton->setVisible(state == UpdateState::Failed);
}

void Login::handleLogin() {
  // If either field fails validation, nothing is shown and no request is sent.
  if (!CmTextField::validateAll({m_userNameField, m_passwordField})) return;
  // The dialog is not stored: on success all overlays are closed, and on failure the topmost one
  // is closed before the error appears.
  showLoadingDialog(this, QStringLiteral("Γίνεται σύνδεση..."));
  // Sent exactly as typed: no trimming.
  const QString userName = m_userName->text();
  m_context.reportTracking.doLogin(globalVarsInstance, userName, m_password->text(), this,
                                   [this, userName](const ApiResult &result) {
                                     if (!result.ok) return loginFailed(result.error);
                                     loginSucceeded(result.value.toObject(), userName);
                                   });
}

void Login::loginSucceeded(const QJsonObject &reply, const QString &userName) {
  const QJsonValue office = reply.value(QStringLiteral("office"));
  // A reply without a string "office" counts as a failure, and nothing is written to the session.
  if (!office.isString()) return loginFailed(kNoOfficeMessage);

  // The session fields are written before Home is made, because Home's constructor reads
  // isLoggedIn and isAdmin to choose its layout and tiles.
  globalVarsInstance.loggedUserName = userName;
  globalVarsInstance.loggedUserOffice = office.toString();
  globalVarsInstance.isLoggedIn = true;
  // Any role other than exactly "admin", a missing one included, gives a non-admin session.
  globalVarsInstance.isAdmin = reply.value(QStringLiteral("role")).toString() == u"admin";

  ModalOverlay::closeAll(this);
  setWindowFullscreen();
  // The router discards this login screen here, so no code after this call may touch its members.
  m_context.router.replace(new Home(m_context));
}

void Login::loginFailed(const QString &message) {
  ModalOverlay::closeTopmost(this);
  ErrorDialog *dialog = showErrorDialog(this, message, kFailureTitle);
  // Focus goes back to the user-name field only once the error dialog emits closed.
  connect(dialog, &ModalOverlay::closed, this, [this] { m_userNameFocus->requestFocus(); });
}

void Login::setWindowFullscreen() {
  QWidget *frame = window();
  // Setting the size before maximising leaves the window 1650 x 1000 and centred when it is
  // un-maximised.
  frame->resize(1650, 1000);
  centreOnScreen(*frame);
  frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
}

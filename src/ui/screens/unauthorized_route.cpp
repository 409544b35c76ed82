/*
 * Builds a vertically centred column (error icon, message, login button), with equal stretches
 * above and below. The button asks the router to replace the current route with "/login".
 */
#include "ui/screens/unauthorized_route.h"

#include "ui/app_context.h"
#include "ui/icons.h"
#include "ui/router.h"
#include "ui/templates/card_button.h"
#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

UnauthorizedRoute::UnauthorizedRoute(AppContext &context, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("unauthorizedRoute"));

  auto *icon = new QLabel;
  icon->setPixmap(materialPixmap(MaterialIcon::errorOutline, Theme::error, 48));
  icon->setAlignment(Qt::AlignCenter);

  auto *text = new QLabel(QStringLiteral("Πρέπει να συνδεθείτε για να συνεχίσετε"));
  text->setObjectName(QStringLiteral("unauthorizedText"));
  text->setFont(Theme::font(18, QFont::Bold));
  text->setAlignment(Qt::AlignCenter);
  QPalette palette = text->palette();
  palette.setColor(QPalette::WindowText, Theme::error);
  text->setPalette(palette);

  // The lambda keeps a reference to the context, so the AppContext must outlive this widget.
  auto *button = new CardButton(
      QStringLiteral("Σύνδεση"),
      [&context] { context.router.pushReplacementNamed(QStringLiteral("/login")); }, QIcon(),
      materialIcon(MaterialIcon::arrowCircleRight, Qt::white));
  button->setObjectName(QStringLiteral("loginButton"));

  auto *layout = new QVBoxLayout(this);
  layout->addStretch(1);
  layout->addWidget(icon);
  layout->addSpacing(16);
  layout->addWidget(text);
  layout->addSpacing(32);
  layout->addWidget(button, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}

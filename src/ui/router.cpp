#include "ui/router.h"

#include "ui/dialogs/modal_overlay.h"

#include <QVBoxLayout>

Router::Router(QWidget *window, QObject *parent) : QObject(parent), m_window(window) {
  if (!window->layout()) {
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
}

void Router::registerRoute(const QString &name, Factory factory) {
  m_routes.insert(name, std::move(factory));
}

void Router::pushReplacementNamed(const QString &name) {
  const auto it = m_routes.constFind(name);
  Q_ASSERT_X(it != m_routes.constEnd(), "Router", "unknown route");
  if (it != m_routes.constEnd()) replace((*it)());
}

void Router::replace(QWidget *screen) {
  if (m_current) {
    m_window->layout()->removeWidget(m_current);
    m_current->hide();
    // Later, because the old screen may be the one whose handler called us.
    m_current->deleteLater();
  }
  m_current = screen;
  m_window->layout()->addWidget(screen);
  screen->show();
  // A new child stacks above its older siblings; keep open dialogs on top.
  for (ModalOverlay *overlay : ModalOverlay::openOverlays(m_window)) overlay->raise();
  Q_EMIT screenChanged(screen);
}

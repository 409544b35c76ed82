#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

// The named screens of the program and the one place where a screen is shown:
// the window. Showing a screen replaces the current one, which is discarded.
class Router : public QObject {
  Q_OBJECT

 public:
  using Factory = std::function<QWidget *()>;

  explicit Router(QWidget *window, QObject *parent = nullptr);

  void registerRoute(const QString &name, Factory factory);
  // Replaces the current screen by a new one made by the named route's factory.
  void pushReplacementNamed(const QString &name);
  // Replaces the current screen by `screen` (the router takes ownership).
  void replace(QWidget *screen);

  QWidget *window() const { return m_window; }
  QWidget *currentScreen() const { return m_current; }

 Q_SIGNALS:
  void screenChanged(QWidget *screen);

 private:
  QWidget *m_window;
  QPointer<QWidget> m_current;
  QHash<QString, Factory> m_routes;
};

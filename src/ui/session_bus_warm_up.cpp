/*
 * Opens the session bus on a global pool thread when D-Bus is built in; otherwise does nothing.
 */
#include "ui/session_bus_warm_up.h"

#ifdef CORVANE_USE_DBUS
#include <QDBusConnection>
#include <QThreadPool>

void connectSessionBusInBackground() {
  QThreadPool::globalInstance()->start([] { (void)QDBusConnection::sessionBus(); });
}

#else

void connectSessionBusInBackground() {}

#endif

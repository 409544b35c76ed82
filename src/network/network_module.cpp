// The loadable form of the transport: the program loads this module, and with
// it Qt Network, when its first request is made (see lazy_transport.h).
#include "network/qt_transport.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT Transport *corvaneCreateTransport() { return new QtTransport; }

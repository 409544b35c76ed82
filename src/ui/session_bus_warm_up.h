#pragma once

// On Linux desktops Qt's accessibility bridge connects to the session bus the
// first time a widget with a text is made, and the user-interface thread waits
// for that connection. Starting the connection on a worker thread right after
// the application is created lets it proceed while the theme and the first
// screen are built; the bridge then finds it ready. Elsewhere it does nothing.
void connectSessionBusInBackground();

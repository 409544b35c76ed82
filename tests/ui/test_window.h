#pragma once

#include "ui/dialogs/modal_overlay.h"

#include <QTest>
#include <QWidget>

// Resizes `window` to `size`, shows it and waits until it is exposed; with
// `active`, also until it holds the keyboard focus. False when it never was.
[[nodiscard]] inline bool exposeTestWindow(QWidget &window, QSize size, bool active = false) {
  window.resize(size);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  if (!active) return true;
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

// A new, shown top-level window for a dialog test; null when it never showed.
[[nodiscard]] inline QWidget *openTestWindow(QSize size) {
  auto *window = new QWidget;
  if (exposeTestWindow(*window, size)) return window;
  delete window;
  return nullptr;
}

// Closes the dialogs open over `window`, deletes it and clears the pointer.
inline void closeTestWindow(QWidget *&window) {
  if (window) ModalOverlay::closeAll(window);
  delete window;
  window = nullptr;
}

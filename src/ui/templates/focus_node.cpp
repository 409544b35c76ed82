/*
 * Directs focus requests to one widget through a guarded pointer that clears itself on
 * destruction.
 */
#include "ui/templates/focus_node.h"

void FocusNode::attach(QWidget *widget) { m_widget = widget; }

void FocusNode::requestFocus() {
  if (m_widget) m_widget->setFocus(Qt::OtherFocusReason);
}

bool FocusNode::hasFocus() const { return m_widget && m_widget->hasFocus(); }

#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// A handle on one field's input focus. A form makes its focus nodes before
// the fields, so a field can name the next one before that one exists; the
// field attaches its editor when it is built.
class FocusNode : public QObject {
  Q_OBJECT

 public:
  explicit FocusNode(QObject *parent = nullptr) : QObject(parent) {}

  void attach(QWidget *widget) { m_widget = widget; }
  QWidget *widget() const { return m_widget; }

  void requestFocus() {
    if (m_widget) m_widget->setFocus(Qt::OtherFocusReason);
  }
  bool hasFocus() const { return m_widget && m_widget->hasFocus(); }

 private:
  QPointer<QWidget> m_widget;
};

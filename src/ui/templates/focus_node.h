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

  void attach(QWidget *widget);
  QWidget *widget() const { return m_widget; }

  // Gives the focus to the attached widget; nothing when none is attached
  // (or it is gone).
  void requestFocus();
  bool hasFocus() const;

 private:
  QPointer<QWidget> m_widget;
};

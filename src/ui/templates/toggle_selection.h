#pragma once

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

// A row of mutually exclusive choice buttons over a toggle field's flags and
// options. It works on the caller's own list of flags: pressing the button
// at position i sets every flag to (position == i), then runs the action
// with that list. Pressing the selected button keeps it selected and runs
// the action again; before the first press none need be selected.
// The buttons draw themselves from the list, so after the owner replaces
// the list (a form reset) a call to update() shows the new state.
class ToggleSelection : public QWidget {
  Q_OBJECT

 public:
  using Action = std::function<void(const QList<bool> &flags)>;

  // `flags` must outlive this widget and hold one flag per option.
  ToggleSelection(QList<bool> &flags, const QStringList &options, Action action,
                  QWidget *parent = nullptr);

  // Width of each button for `count` options: 350 / n − 1.5 × n.
  static int buttonWidth(qsizetype count);

  // The button of the option at `index`; its object name is "option_<index>".
  QAbstractButton *button(qsizetype index) const { return m_buttons.value(index); }
  bool isSelected(qsizetype index) const;

 private:
  void press(qsizetype index);

  QList<bool> &m_flags;
  Action m_action;
  QList<QAbstractButton *> m_buttons;
};

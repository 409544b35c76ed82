#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <utility>

class FocusNode;
class TextController;

// What a form keeps for one of its fields. The text controller and focus
// node are handed to the CmTextField that shows the field.
struct FieldSpec {
  QString title;  // the field's label; mandatory fields begin with "* "
  TextController *textController = nullptr;
  FocusNode *focusNode = nullptr;
  QString hintText;

  // Toggle fields only (the "<key>Bool" and "<key>Options" of the field):
  // one flag per option, all false until the user picks one.
  QList<bool> flags;
  QStringList options;

  bool isToggle() const { return !options.isEmpty(); }
  // Puts a new all-false list in place, so no option is selected.
  void resetFlags() { flags = QList<bool>(options.size(), false); }
};

// The fields of one form, by field key, in the order they were added (the
// order forms list them in). It owns every text controller and focus node
// it hands out. Entries never move, so references to a FieldSpec (and to
// its flags, which a ToggleSelection edits) stay valid while it lives.
class FieldsData {
 public:
  struct Entry {
    QString key;
    FieldSpec spec;
  };

  FieldsData();
  ~FieldsData();
  FieldsData(const FieldsData &) = delete;
  FieldsData &operator=(const FieldsData &) = delete;

  // Adds a field with a new, empty text controller and a new focus node.
  // Giving options makes it a toggle field with all flags false.
  FieldSpec &add(const QString &key, const QString &title, const QString &hintText = {},
                 const QStringList &options = {});

  bool contains(const QString &key) const { return find(key) != nullptr; }
  FieldSpec *find(const QString &key);
  const FieldSpec *find(const QString &key) const;
  // The field under `key`; the key must have been added.
  FieldSpec &operator[](const QString &key);
  const FieldSpec &operator[](const QString &key) const;

  QStringList keys() const;
  qsizetype size() const { return qsizetype(m_entries.size()); }

  auto begin() { return m_entries.begin(); }
  auto end() { return m_entries.end(); }
  auto begin() const { return m_entries.begin(); }
  auto end() const { return m_entries.end(); }

 private:
  std::deque<Entry> m_entries;
  std::deque<std::unique_ptr<TextController>> m_controllers;
  std::deque<std::unique_ptr<FocusNode>> m_focusNodes;
};

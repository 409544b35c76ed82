/*
 * Stores a form's fields in the order they were added and looks them up by key with a linear scan;
 * add() creates each field's text controller and focus node and keeps ownership of both.
 */
#include "ui/templates/field_spec.h"

#include "ui/templates/focus_node.h"
#include "ui/templates/text_controller.h"

FieldsData::FieldsData() = default;
FieldsData::~FieldsData() = default;

FieldSpec &FieldsData::add(const QString &key, const QString &title, const QString &hintText,
                           const QStringList &options) {
  // This check runs only in debug builds; in a release build a duplicate key is still added, and
  // find() then returns the first entry with that key.
  Q_ASSERT_X(!contains(key), "FieldsData::add", "field key added twice");
  m_controllers.push_back(std::make_unique<TextController>());
  m_focusNodes.push_back(std::make_unique<FocusNode>());
  FieldSpec spec;
  spec.title = title;
  spec.textController = m_controllers.back().get();
  spec.focusNode = m_focusNodes.back().get();
  spec.hintText = hintText;
  spec.options = options;
  spec.resetFlags();
  // A deque leaves existing elements in place on push_back, so the reference returned here and the
  // pointers handed out earlier stay usable.
  m_entries.push_back({key, std::move(spec)});
  return m_entries.back().spec;
}

FieldSpec *FieldsData::find(const QString &key) {
  for (Entry &entry : m_entries)
    if (entry.key == key) return &entry.spec;
  return nullptr;
}

const FieldSpec *FieldsData::find(const QString &key) const {
  // Reuses the non-const search; the cast exists only to make that call, and the result goes back
  // out as const.
  return const_cast<FieldsData *>(this)->find(key);
}

FieldSpec &FieldsData::operator[](const QString &key) {
  FieldSpec *spec = find(key);
  // A wrong key is a programming error; stop at once rather than read garbage.
  if (!spec) qFatal("FieldsData: unknown field key %s", qUtf8Printable(key));
  return *spec;
}

const FieldSpec &FieldsData::operator[](const QString &key) const {
  return const_cast<FieldsData &>(*this)[key];
}

QStringList FieldsData::keys() const {
  QStringList result;
  result.reserve(size());
  for (const Entry &entry : m_entries) result.append(entry.key);
  return result;
}

#pragma once

#include "core/services/mondrel_client.h"
#include "ui/templates/field_spec.h"

#include <QHash>
#include <QList>
#include <QWidget>

struct AppContext;
struct GlobalVars;
class CmTextField;
class ToggleSelection;

// The form that registers a new user: login name, first and last name, the
// password twice, the office (chosen from the office list) and the role.
// The form's texts are kept in `fieldsData` under the keys "userLoginName",
// "userFirstName", "userLastName", "password", "passwordRepeat", "office"
// and "role" (whose text is the chosen role option).
class RegisterUser : public QWidget {
  Q_OBJECT

 public:
  explicit RegisterUser(AppContext &context, QWidget *parent = nullptr);

  // The action of "Υποβολή": the password, role and required-field checks,
  // in that order, then doRegisterUser.
  void handleFormSubmission();
  // Sends the registration behind the loading dialog and reports the outcome.
  void doRegisterUser();
  // Empties every field and leaves no role selected.
  void clearFields();
  // A press on the office field: the office chooser for administrators.
  void handleOfficeSelection();
  // A press on a role button: the role's text becomes the pressed option.
  void handleLocationSelection(const QList<bool> &flags);

  FieldsData &fieldsData() { return m_fields; }
  CmTextField *field(const QString &key) const { return m_widgets.value(key); }
  ToggleSelection *roleSelection() const { return m_roleSelection; }

 private:
  GlobalVars &globalVarsInstance;
  MondrelClient m_client;
  FieldsData m_fields;
  QHash<QString, CmTextField *> m_widgets;
  ToggleSelection *m_roleSelection = nullptr;
};

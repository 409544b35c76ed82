/*
 * A form for creating a user. Each key in m_fields holds a title, hint, text controller and focus
 * node; m_widgets maps the same keys to their CmTextField widgets for validation. Office is
 * read-only, filled by a multi-select dialog that only admins may open. Role is a two-button
 * ToggleSelection that writes the chosen option's text into the role controller. Submission checks
 * that the passwords match, then that a role is set, then validates the text fields, and only then
 * posts the registration. On success it clears the form.
 */
#include "ui/screens/user_profile/register_user.h"

#include "core/global_vars.h"
#include "core/offices.h"
#include "ui/app_context.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/loading_dialog.h"
#include "ui/dialogs/multi_select_dialog.h"
#include "ui/dialogs/success_dialog.h"
#include "ui/dialogs/warning_dialog.h"
#include "ui/icons.h"
#include "ui/templates/card_button.h"
#include "ui/templates/cm_text_field.h"
#include "ui/templates/focus_node.h"
#include "ui/templates/form_row.h"
#include "ui/templates/text_controller.h"
#include "ui/templates/toggle_selection.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kHint = QStringLiteral("Πληκτρολογήστε εδώ");
const QString kRequiredFieldsTitle = QStringLiteral("Βρέθηκαν κενά απαραίτητα πεδία");
const QString kFailureTitle = QStringLiteral("Αποτυχία εγγραφής νέου χρήστη");
// The text fields, in focus order; the role follows them.
const QStringList kTextKeys{
    QStringLiteral("userLoginName"),  QStringLiteral("userFirstName"),
    QStringLiteral("userLastName"),   QStringLiteral("password"),
    QStringLiteral("passwordRepeat"), QStringLiteral("office"),
};
}  // namespace

RegisterUser::RegisterUser(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars), m_client(context.api) {
  setObjectName(QStringLiteral("registerUser"));

  // The role field is the only one given options; they become its toggle buttons and flags.
  m_fields.add(QStringLiteral("userLoginName"), QStringLiteral("* Όνομα χρήστη (login)"), kHint);
  m_fields.add(QStringLiteral("userFirstName"), QStringLiteral("* Όνομα"), kHint);
  m_fields.add(QStringLiteral("userLastName"), QStringLiteral("* Επώνυμο"), kHint);
  m_fields.add(QStringLiteral("password"), QStringLiteral("* Κωδικός πρόσβασης"), kHint);
  m_fields.add(QStringLiteral("passwordRepeat"), QStringLiteral("* Επαναληψη κωδικού πρόσβασης"),
               kHint);
  m_fields.add(QStringLiteral("office"), QStringLiteral("* Γραφείο"),
               QStringLiteral("Επιλέξτε γραφείο"));
  m_fields.add(QStringLiteral("role"), QStringLiteral("* Ρόλος"), QStringLiteral("Επιλέξτε ρόλο"),
               {QStringLiteral("Απλός χρήστης"), QStringLiteral("Διαχειριστής")});

  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("registerUserContent"));
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 16, 0, 24);
  column->setSpacing(0);

  auto *heading = new QLabel(QStringLiteral("Εγγραφή Νέου Χρήστη"), content);
  heading->setObjectName(QStringLiteral("registerUserHeading"));
  heading->setFont(Theme::font(22, QFont::Bold));
  heading->setContentsMargins(FormRow::margin, 8, FormRow::margin, 0);
  column->addWidget(heading);

  // Fills the options from the field's spec and links the Next focus to the following key's field.
  // It also records the widget in m_widgets for validation. Options are passed by value, so each
  // field gets its own copy.
  const auto textField = [&](const QString &key, const QString &nextKey,
                             CmTextField::Options options) {
    FieldSpec &spec = m_fields[key];
    options.title = spec.title;
    options.hintText = spec.hintText;
    options.controller = spec.textController;
    options.focusNode = spec.focusNode;
    options.nextFocusNode = m_fields[nextKey].focusNode;
    auto *field = new CmTextField(std::move(options), content);
    field->setObjectName(key + QStringLiteral("Field"));
    m_widgets.insert(key, field);
    return field;
  };
  CmTextField::Options loginOptions;
  loginOptions.autofocus = true;
  CmTextField::Options passwordOptions;
  passwordOptions.isPassword = true;
  CmTextField::Options officeOptions;
  officeOptions.readOnly = true;
  // Read-only, so the office text changes only through handleOfficeSelection.
  officeOptions.onTap = [this] { handleOfficeSelection(); };
  officeOptions.suffixIcon = materialIcon(MaterialIcon::expandCircleDown, Theme::secondaryText);

  CmTextField *login =
      textField(QStringLiteral("userLoginName"), QStringLiteral("userFirstName"), loginOptions);
  CmTextField *first =
      textField(QStringLiteral("userFirstName"), QStringLiteral("userLastName"), {});
  CmTextField *last = textField(QStringLiteral("userLastName"), QStringLiteral("password"), {});
  CmTextField *password =
      textField(QStringLiteral("password"), QStringLiteral("passwordRepeat"), passwordOptions);
  CmTextField *repeat =
      textField(QStringLiteral("passwordRepeat"), QStringLiteral("office"), passwordOptions);
  CmTextField *office = textField(QStringLiteral("office"), QStringLiteral("role"), officeOptions);

  FieldSpec &role = m_fields[QStringLiteral("role")];
  // Each toggle change reports all flags; handleLocationSelection turns them into the role text.
  m_roleSelection = new ToggleSelection(role.flags, role.options, [this](const QList<bool> &flags) {
    handleLocationSelection(flags);
  });
  m_roleSelection->setObjectName(QStringLiteral("roleSelection"));
  // Focus on the role field lands on its first button.
  m_roleSelection->setFocusProxy(m_roleSelection->button(0));
  CmTextField::Options roleOptions;
  roleOptions.title = role.title;
  roleOptions.focusNode = role.focusNode;
  // No controller here; the role's text is set only by handleLocationSelection.
  roleOptions.child = m_roleSelection;
  auto *roleField = new CmTextField(std::move(roleOptions), content);
  roleField->setObjectName(QStringLiteral("roleField"));
  m_widgets.insert(QStringLiteral("role"), roleField);

  // Two fields per row, with the login name alone in the first.
  column->addWidget(new FormRow(login, nullptr, content));
  column->addWidget(new FormRow(first, last, content));
  column->addWidget(new FormRow(password, repeat, content));
  column->addWidget(new FormRow(office, roleField, content));

  auto *note = new QLabel(QStringLiteral("Τα πεδία με (*) είναι απαραίτητα"), content);
  note->setObjectName(QStringLiteral("requiredNote"));
  note->setFont(Theme::font(14));
  note->setContentsMargins(FormRow::margin, 0, FormRow::margin, 0);
  QPalette palette = note->palette();
  palette.setColor(QPalette::WindowText, Theme::secondaryText);
  note->setPalette(palette);
  column->addWidget(note);
  column->addSpacing(24);

  auto *submit = new CardButton(
      QStringLiteral("Υποβολή"), [this] { handleFormSubmission(); }, {},
      materialIcon(MaterialIcon::arrowForward, Qt::white), content);
  submit->setObjectName(QStringLiteral("submitButton"));
  submit->setMinimumWidth(FormRow::slotWidth);
  auto *buttonRow = new QHBoxLayout;
  buttonRow->setContentsMargins(FormRow::margin, 0, FormRow::margin, 0);
  buttonRow->addWidget(submit);
  buttonRow->addStretch();
  column->addLayout(buttonRow);
  column->addStretch();

  const QList<QWidget *> tabOrder{
      login->lineEdit(),          first->lineEdit(),          last->lineEdit(),
      password->lineEdit(),       repeat->lineEdit(),         office->lineEdit(),
      m_roleSelection->button(0), m_roleSelection->button(1), submit};
  // Each widget is chained to the one before it, giving the order login, name, surname, both
  // passwords, office, both role buttons, submit.
  for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("registerUserScroll"));
  scroll->setWidget(content);
  // Resizable so the content takes the scroll area's width and only scrolls vertically.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

void RegisterUser::handleFormSubmission() {
  const auto text = [this](const char *key) {
    return m_fields[QString::fromLatin1(key)].textController->text();
  };
  // Checked first, so two empty passwords pass here and are caught by validateAll below.
  if (text("password") != text("passwordRepeat")) {
    showWarningDialog(
        this,
        QStringLiteral("Παρακαλώ είσαγετε τον ίδιο κωδικό και στα 2 πεδία και προσπαθήστε ξανά"),
        QStringLiteral("Οι κωδικοί πρόσβασης είναι διαφορετικοί."));
    return;
  }
  // The role has no text field of its own to validate, so it is checked separately.
  if (text("role").isEmpty()) {
    showWarningDialog(this,
                      QStringLiteral("Πρέπει να συμπληρώσετε όλα τα πεδία με (*)\n"
                                     "Παρακαλώ επιλέξτε τον ρόλο του χρήστη"),
                      kRequiredFieldsTitle);
    return;
  }
  QList<CmTextField *> fields;
  // Only the six text fields from kTextKeys are validated, in focus order.
  for (const QString &key : kTextKeys) fields.append(m_widgets.value(key));
  if (!CmTextField::validateAll(fields)) {
    showWarningDialog(this, QStringLiteral("Πρέπει να συμπληρώσετε όλα τα πεδία με (*)"),
                      kRequiredFieldsTitle);
    return;
  }
  doRegisterUser();
}

void RegisterUser::doRegisterUser() {
  showLoadingDialog(this, QStringLiteral("Παρακαλώ περιμένετε..."));
  const auto text = [this](const char *key) {
    return m_fields[QString::fromLatin1(key)].textController->text();
  };
  // Both password fields are sent, as typed.
  const QJsonObject registration{
      {QStringLiteral("username"), text("userLoginName")},
      {QStringLiteral("password"), text("password")},
      {QStringLiteral("confirm_password"), text("passwordRepeat")},
      {QStringLiteral("name"), text("userFirstName")},
      {QStringLiteral("surname"), text("userLastName")},
      {QStringLiteral("office"), text("office")},
      {QStringLiteral("role"), text("role")},
  };
  m_client.registerUser(globalVarsInstance, registration, this, [this](const ApiResult &result) {
    // The loading dialog is closed first so the result dialog ends up on top.
    ModalOverlay::closeTopmost(this);
    if (!result.ok) {
      showErrorDialog(this, result.error, kFailureTitle);
      return;
    }
    // A reply that arrived but lacks code "success" gets a generic error and keeps the form's
    // contents.
    if (result.value.toObject().value(QStringLiteral("code")).toString() != u"success") {
      showErrorDialog(this, QStringLiteral("Άγνωστο σφάλμα register user 001"), kFailureTitle);
      return;
    }
    showSuccessDialog(this, QString(),
                      QStringLiteral("Η εγγραφή του χρήστη ολοκληρώθηκε με επιτυχία"));
    // Only a successful registration clears the form, so a failed attempt can be corrected and
    // resent.
    clearFields();
  });
}

void RegisterUser::clearFields() {
  // Updates are off while every field resets, so the form repaints once instead of per field.
  setUpdatesEnabled(false);
  for (FieldsData::Entry &entry : m_fields) {
    entry.spec.textController->clear();
    if (entry.spec.isToggle()) entry.spec.resetFlags();
  }
  // Repainted by hand because only the flags changed, not the widget.
  m_roleSelection->update();
  setUpdatesEnabled(true);
}

void RegisterUser::handleOfficeSelection() {
  // Non-admins get an error instead of the office list.
  if (!globalVarsInstance.isAdmin) {
    showErrorDialog(this, QStringLiteral("Δεν έχετε άδεια να αλλάξετε γραφείο"),
                    QStringLiteral("Μη επιτρεπτή ενέργεια"));
    return;
  }
  multiSelectDialog(this, QStringLiteral("Επιλέξτε γραφείο"), offices,
                    [this](const std::optional<QString> &office) {
                      // A cancelled dialog gives no value and leaves the current office unchanged.
                      if (office)
                        m_fields[QStringLiteral("office")].textController->setText(*office);
                    });
}

void RegisterUser::handleLocationSelection(const QList<bool> &flags) {
  // The first set flag decides the role. When none is set the role text is kept, not cleared.
  const qsizetype chosen = flags.indexOf(true);
  if (chosen < 0) return;
  FieldSpec &role = m_fields[QStringLiteral("role")];
  // Example: flags {false, true} give index 1, the second option. value() returns an empty string
  // for an index past the list.
  role.textController->setText(role.options.value(chosen));
}

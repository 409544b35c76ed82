/*
 * Defines the user-administration requests as three static request rows and sends each through
 * ApiClient::send, with the session and a body built from the caller's data. row() turns a verb,
 * path, pattern, success status and error codes into a RequestSpec whose texts are the
 * unknown-error prefix followed by the code. The registration body is checked field by field
 * before anything is sent.
 */
#include "core/services/mondrel_client.h"

namespace {
QString unknown(const char *code) {
  return QStringLiteral("Άγνωστο σφάλμα ") + QString::fromUtf8(code);
}

RequestSpec row(const char *method, const char *path, RequestPattern pattern, int successStatus,
                const char *statusCode, const char *failureCode) {
  RequestSpec spec;
  spec.method = method;
  spec.path = QString::fromUtf8(path);
  spec.pattern = pattern;
  spec.successStatus = successStatus;
  // Mapped rows pass a null status code, which leaves statusText empty; row(..., nullptr, "012")
  // sets only a failure text, the prefix followed by "012".
  spec.statusText = statusCode ? unknown(statusCode) : QString();
  spec.failureText = unknown(failureCode);
  return spec;
}

// The form's record with the role translated, in the order the server reads
// it; an invalid body when a value is missing or not text.
RequestBody registrationBody(const QJsonObject &registration) {
  static const QStringList keys{
      QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("confirm_password"),
      QStringLiteral("name"),     QStringLiteral("surname"),  QStringLiteral("office"),
      QStringLiteral("role"),
  };
  QList<QPair<QString, QJsonValue>> fields;
  for (const QString &key : keys) {
    const QJsonValue value = registration.value(key);
    // One absent or non-text value, such as a numeric "office", makes the whole body invalid, so
    // send fails with the row's failure text and sends nothing.
    if (!value.isString()) return RequestBody::invalid();
    fields.append(
        {key, key == QLatin1String("role") ? MondrelClient::serverRole(value.toString()) : value});
  }
  return RequestBody::fields(fields);
}
}  // namespace

const RequestSpec &MondrelClient::getUsersRow() {
  // Built once on first use; the returned reference stays valid for the rest of the program.
  static const RequestSpec spec =
      row("GET", "/api/get/users", RequestPattern::Plain, 200, "015", "016");
  return spec;
}

const RequestSpec &MondrelClient::registerUserRow() {
  static const RequestSpec spec =
      row("POST", "/api/auth/register", RequestPattern::Mapped, 201, nullptr, "012");
  return spec;
}

const RequestSpec &MondrelClient::deleteUserRow() {
  static const RequestSpec spec =
      row("POST", "/api/auth/delete", RequestPattern::Mapped, 201, nullptr, "01209");
  return spec;
}

QString MondrelClient::serverRole(const QString &formRole) {
  return formRole == QStringLiteral("Απλός χρήστης") ? QStringLiteral("user")
                                                     : QStringLiteral("admin");
}

void MondrelClient::getUsers(const GlobalVars &session, QObject *context, ApiCallback done) {
  // {} is the no-body RequestBody, so the GET goes out without a body.
  m_api.send(getUsersRow(), session, {}, context, std::move(done));
}

void MondrelClient::registerUser(const GlobalVars &session, const QJsonObject &registration,
                                 QObject *context, ApiCallback done) {
  m_api.send(registerUserRow(), session, registrationBody(registration), context, std::move(done));
}

void MondrelClient::deleteUserCallback(const GlobalVars &session, const QString &username,
                                       QObject *context, ApiCallback done) {
  m_api.send(deleteUserRow(), session,
             RequestBody::fields({{QStringLiteral("username"), username}}), context,
             std::move(done));
}

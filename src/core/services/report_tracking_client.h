#pragma once

#include "core/services/api_client.h"

// The login and the report-tracking requests.
class ReportTrackingClient {
 public:
  explicit ReportTrackingClient(ApiClient &api) : m_api(api) {}

  // Same check as every request; the no-network message when offline.
  void checkInternetConnection(QObject *context,
                               std::function<void(std::optional<QString> error)> done) {
    m_api.checkInternetConnection(context, std::move(done));
  }

  // POST /api/auth/login. On success the session's token holds the reply's
  // "jwt_token" and the callback receives the whole reply object; on failure
  // the session is unchanged and the callback receives one Greek message.
  // The user name is sent exactly as typed. `session` must outlive `context`
  // or the request, whichever ends first.
  void doLogin(GlobalVars &session, const QString &userName, const QString &password,
               QObject *context, ApiCallback done);

  // The report-tracking requests. Each runs the connectivity check, sends
  // with the session's token (read when the call is made) and delivers the
  // decoded reply, or one Greek message, to `done` exactly once, unless
  // `context` is destroyed first. A reply whose "code" is "error" is still a
  // success here: the caller decides what it means.

  // GET .../get/daily_tracking: "data" lists daily rows.
  void getDailyTracking(const GlobalVars &session, QObject *context, ApiCallback done);
  // GET .../get/daily_tracking_all (administrators): "data" lists daily rows.
  // A refusal's "description" is looked up in the error table.
  void getDailyTrackingAll(const GlobalVars &session, QObject *context, ApiCallback done);
  // GET .../get/box_tracking: "data" lists box rows.
  void getBoxTracking(const GlobalVars &session, QObject *context, ApiCallback done);
  // GET .../get/box_tracking_pending: "data" lists the boxes not yet sent.
  void getPendingBoxes(const GlobalVars &session, QObject *context, ApiCallback done);
  // POST .../send/daily_tracking_history {"protocol_number"}: "data" lists
  // every daily entry of that number.
  void dailyTrackingHistory(const GlobalVars &session, const QString &protocolNumber,
                            QObject *context, ApiCallback done);
  // POST .../send/box_tracking_history {"protocol_number"}: "data" lists
  // every box entry of that number.
  void boxTrackingHistory(const GlobalVars &session, const QString &protocolNumber,
                          QObject *context, ApiCallback done);
  // POST .../send/daily_tracking with one new row. `row` holds the texts
  // "protocolNumber", "username", "office", "date" and "notes"; they are
  // sent as "protocol_number", "username", "office", "date", "notes", in
  // that order, and other keys are not sent. A missing key or a value that
  // is not text fails with the request's failure text and sends nothing.
  // The reply's "code" and "description" ("nothing changed") tell the rest.
  void submitDailyTracking(const GlobalVars &session, const QJsonObject &row, QObject *context,
                           ApiCallback done);
  // POST .../send/daily_tracking_many and .../send/box_tracking_many with
  // {"rows": rows}: the list as given, every key of every row, in one request.
  void submitDailyTrackingMany(const GlobalVars &session, const QJsonArray &rows,
                               QObject *context, ApiCallback done);
  void submitBoxTrackingMany(const GlobalVars &session, const QJsonArray &rows, QObject *context,
                             ApiCallback done);

 private:
  ApiClient &m_api;
};

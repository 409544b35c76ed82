#include "routes_report_tracking.h"

#include <string>
#include <vector>

#include "auth_check.h"
#include "json_reply.h"
#include "report_tracking_store.h"

namespace corvane::server {
namespace {

using Json = nlohmann::json;

Caller callerOf(const User &user) { return {user.username, user.office, user.role == kRoleAdmin}; }

Json toJson(const DailyRow &row) {
  return {{"protocol_number", row.protocolNumber},
          {"username", row.username},
          {"office", row.office},
          {"date", row.date},
          {"notes", row.notes}};
}

Json optionalJson(const std::optional<std::string> &value) {
  return value ? Json(*value) : Json(nullptr);
}

Json toJson(const BoxRow &row) {
  return {{"protocol_number", row.protocolNumber}, {"username", row.username},
          {"delivery_from", row.deliveryFrom},     {"delivery_to", optionalJson(row.deliveryTo)},
          {"date", optionalJson(row.date)},        {"notes", row.notes}};
}

template <typename Row>
void replyRows(httplib::Response &response, const std::vector<Row> &rows) {
  Json data = Json::array();
  for (const Row &row : rows) data.push_back(toJson(row));
  replyJson(response, 200, {{"code", "success"}, {"data", std::move(data)}});
}

// The text under `key` of a row; 400 naming the row otherwise.
std::string rowText(const Json &row, const char *key, const std::string &label) {
  const auto found = row.find(key);
  if (found == row.end()) throw HttpError(400, label + ": field \"" + key + "\" is missing.");
  if (!found->is_string()) throw HttpError(400, label + ": field \"" + key + "\" must be text.");
  return found->get<std::string>();
}

// Text, null or absent.
std::optional<std::string> rowOptionalText(const Json &row, const char *key,
                                           const std::string &label) {
  const auto found = row.find(key);
  if (found == row.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    throw HttpError(400, label + ": field \"" + key + "\" must be text or null.");
  }
  return found->get<std::string>();
}

DailyRow dailyRowOf(const Json &row, const std::string &label) {
  if (!row.is_object()) throw HttpError(400, label + ": must be a JSON object.");
  return {rowText(row, "protocol_number", label), rowText(row, "username", label),
          rowText(row, "office", label), rowText(row, "date", label),
          rowText(row, "notes", label)};
}

// "username" is not read: the server records who sent the box.
BoxRow boxRowOf(const Json &row, const std::string &label) {
  if (!row.is_object()) throw HttpError(400, label + ": must be a JSON object.");
  return {rowText(row, "protocol_number", label),    {},
          rowText(row, "delivery_from", label),      rowOptionalText(row, "delivery_to", label),
          rowOptionalText(row, "date", label),       rowText(row, "notes", label)};
}

// The "rows" list of a bulk send, each row read by `read`.
template <typename Row, typename Read>
std::vector<Row> rowsOf(const httplib::Request &request, Read read) {
  const Json body = jsonObjectBody(request);
  const auto rows = body.find("rows");
  if (rows == body.end()) throw HttpError(400, "field \"rows\" is missing.");
  if (!rows->is_array()) throw HttpError(400, "field \"rows\" must be a list.");
  if (rows->size() > kMaxRowsPerSend) {
    throw HttpError(400, "too many rows in one request (at most " +
                             std::to_string(kMaxRowsPerSend) + ").");
  }
  std::vector<Row> result;
  result.reserve(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    result.push_back(read((*rows)[i], "row " + std::to_string(i + 1)));
  }
  return result;
}

std::string protocolNumberOf(const httplib::Request &request) {
  const std::string number = textField(jsonObjectBody(request), "protocol_number");
  // Longer numbers are never stored, so they have no history to find.
  if (number.size() > 4 * kMaxProtocolNumberChars) {
    throw HttpError(400, "field \"protocol_number\" is too long.");
  }
  return number;
}

void replySaved(httplib::Response &response, const SaveCounts &counts) {
  replyJson(response, 200,
            {{"code", "success"},
             {"description", counts.added + counts.updated == 0 ? "nothing changed" : "rows saved"},
             {"added", counts.added},
             {"updated", counts.updated},
             {"unchanged", counts.unchanged}});
}

const char *describe(SaveOutcome outcome) {
  switch (outcome) {
    case SaveOutcome::Added:
      return "row added";
    case SaveOutcome::Updated:
      return "row updated";
    case SaveOutcome::Unchanged:
      return "nothing changed";
  }
  return "";
}

}  // namespace

void addReportTrackingRoutes(httplib::Server &server, ServerContext &context) {
  using Request = httplib::Request;
  using Response = httplib::Response;

  server.Get("/api/corvane/get/daily_tracking", [&context](const Request &request,
                                                           Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    replyRows(response, listDailyRows(context.database, caller));
  });

  server.Get("/api/corvane/get/daily_tracking_all", [&context](const Request &request,
                                                               Response &response) {
    requireAdmin(request, context);
    replyRows(response, listDailyRowsWithoutSentBox(context.database));
  });

  server.Get("/api/corvane/get/box_tracking", [&context](const Request &request,
                                                         Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    replyRows(response, listBoxRows(context.database, caller, false));
  });

  server.Get("/api/corvane/get/box_tracking_pending", [&context](const Request &request,
                                                                 Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    replyRows(response, listBoxRows(context.database, caller, true));
  });

  server.Post("/api/corvane/send/daily_tracking_history", [&context](const Request &request,
                                                                     Response &response) {
    requireUser(request, context);
    replyRows(response, dailyHistory(context.database, protocolNumberOf(request)));
  });

  server.Post("/api/corvane/send/box_tracking_history", [&context](const Request &request,
                                                                   Response &response) {
    requireUser(request, context);
    replyRows(response, boxHistory(context.database, protocolNumberOf(request)));
  });

  server.Post("/api/corvane/send/daily_tracking", [&context](const Request &request,
                                                             Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    const DailyRow row = dailyRowOf(jsonObjectBody(request), "row");
    const SaveOutcome outcome = saveDailyRow(context.database, caller, row);
    replyJson(response, 200, {{"code", "success"}, {"description", describe(outcome)}});
  });

  server.Post("/api/corvane/send/daily_tracking_many", [&context](const Request &request,
                                                                  Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    const auto rows = rowsOf<DailyRow>(request, dailyRowOf);
    replySaved(response, saveDailyRows(context.database, caller, rows));
  });

  server.Post("/api/corvane/send/box_tracking_many", [&context](const Request &request,
                                                                Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    const auto rows = rowsOf<BoxRow>(request, boxRowOf);
    replySaved(response, saveBoxRows(context.database, caller, rows));
  });
}

}  // namespace corvane::server

/*
 * Registers the report-tracking endpoints. Each handler first authenticates with requireUser or
 * requireAdmin and reduces the user to a Caller. Listing handlers stream the store's rows into a
 * RowsReply and send it. Saving handlers parse the JSON body into DailyRow or BoxRow values and
 * hand them to the store. HttpError refusals from parsing or saving propagate out of the handler.
 * Parsing errors name the offending row (for example "row 3") so the client can locate it.
 */
#include "routes_report_tracking.h"

#include <string>
#include <vector>

#include "auth_check.h"
#include "json_reply.h"
#include "json_text.h"
#include "report_tracking_store.h"

namespace corvane::server {
namespace {

using Json = nlohmann::json;

// Only kRoleAdmin sets admin; every other role is a plain caller.
Caller callerOf(const User &user) { return {user.username, user.office, user.role == kRoleAdmin}; }

// A list reply written as text while the rows are read, so that a long
// list costs about its own size in memory, not a document tree of it.
class RowsReply {
 public:
  // Calls add once per row and then send exactly once. With no rows, the reply is
  // {"code":"success","data":[]}.
  RowsReply() : text_(R"({"code":"success","data":[)") {}

  void add(const DailyRow &row) {
    begin();
    field("protocol_number", row.protocolNumber);
    field("username", row.username);
    field("office", row.office);
    field("date", row.date);
    field("notes", row.notes, true);
  }

  void add(const BoxRow &row) {
    begin();
    field("protocol_number", row.protocolNumber);
    field("username", row.username);
    field("delivery_from", row.deliveryFrom);
    field("delivery_to", row.deliveryTo);
    field("date", row.date);
    field("notes", row.notes, true);
  }

  void send(httplib::Response &response) {
    text_ += "]}";
    response.status = 200;
    response.set_content(text_, kJsonContentType);
  }

 private:
  // Puts a comma before every object except the first, so the array stays valid JSON.
  void begin() {
    if (!first_) text_ += ',';
    first_ = false;
    text_ += '{';
  }

  // Each field is followed by a comma, except the last, which closes the object. That is why each
  // add passes true only for notes.
  void field(const char *key, const std::string &value, bool last = false) {
    text_ += '"';
    text_ += key;
    text_ += "\":";
    appendJsonString(text_, value);
    text_ += last ? '}' : ',';
  }

  // A present value goes through the plain overload with a comma, so this form must never write
  // the last field of an object.
  void field(const char *key, const std::optional<std::string> &value) {
    if (value) return field(key, *value);
    text_ += '"';
    text_ += key;
    text_ += "\":null,";
  }

  std::string text_;
  bool first_ = true;
};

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
  // Both null and an absent key yield an empty optional.
  if (found == row.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    throw HttpError(400, label + ": field \"" + key + "\" must be text or null.");
  }
  return found->get<std::string>();
}

DailyRow dailyRowOf(const Json &row, const std::string &label) {
  // List-initialization evaluates the rowText calls left to right. The field reported missing is
  // therefore the first missing one in this order.
  if (!row.is_object()) throw HttpError(400, label + ": must be a JSON object.");
  return {rowText(row, "protocol_number", label), rowText(row, "username", label),
          rowText(row, "office", label), rowText(row, "date", label),
          rowText(row, "notes", label)};
}

// "username" is not read: the server records who sent the box.
BoxRow boxRowOf(const Json &row, const std::string &label) {
  if (!row.is_object()) throw HttpError(400, label + ": must be a JSON object.");
  // username stays empty here.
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
  // The size is checked before any row is parsed, so an oversized list is refused without building
  // anything.
  if (rows->size() > kMaxRowsPerSend) {
    throw HttpError(400, "too many rows in one request (at most " +
                             std::to_string(kMaxRowsPerSend) + ").");
  }
  std::vector<Row> result;
  result.reserve(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    // Labels count from 1: index 2 becomes "row 3".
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
  // Reached only for a value outside the three enumerators.
  return "";
}

}  // namespace

void addReportTrackingRoutes(httplib::Server &server, ServerContext &context) {
  using Request = httplib::Request;
  using Response = httplib::Response;

  server.Get("/api/corvane/get/daily_tracking", [&context](const Request &request,
                                                           Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    RowsReply reply;
    // Each row is valid only during the visit, so add copies its text into the reply right away.
    listDailyRows(context.database, caller, [&](const DailyRow &row) { reply.add(row); });
    reply.send(response);
  });

  server.Get("/api/corvane/get/daily_tracking_all", [&context](const Request &request,
                                                               Response &response) {
    requireAdmin(request, context);
    RowsReply reply;
    // Covers every office, which is why it is limited to administrators.
    listDailyRowsWithoutSentBox(context.database, [&](const DailyRow &row) { reply.add(row); });
    reply.send(response);
  });

  server.Get("/api/corvane/get/box_tracking", [&context](const Request &request,
                                                         Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    RowsReply reply;
    // false lists every box; the pending endpoint passes true to keep only boxes without a date.
    listBoxRows(context.database, caller, false, [&](const BoxRow &row) { reply.add(row); });
    reply.send(response);
  });

  server.Get("/api/corvane/get/box_tracking_pending", [&context](const Request &request,
                                                                 Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    RowsReply reply;
    listBoxRows(context.database, caller, true, [&](const BoxRow &row) { reply.add(row); });
    reply.send(response);
  });

  // These are POST because the number arrives in a JSON body. Any signed-in user may read any
  // number's history.
  server.Post("/api/corvane/send/daily_tracking_history", [&context](const Request &request,
                                                                     Response &response) {
    requireUser(request, context);
    const std::string number = protocolNumberOf(request);
    RowsReply reply;
    dailyHistory(context.database, number, [&](const DailyRow &row) { reply.add(row); });
    reply.send(response);
  });

  server.Post("/api/corvane/send/box_tracking_history", [&context](const Request &request,
                                                                   Response &response) {
    requireUser(request, context);
    const std::string number = protocolNumberOf(request);
    RowsReply reply;
    boxHistory(context.database, number, [&](const BoxRow &row) { reply.add(row); });
    reply.send(response);
  });

  server.Post("/api/corvane/send/daily_tracking", [&context](const Request &request,
                                                             Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    // For a single save, the whole body is the row, and errors use the label "row".
    const DailyRow row = dailyRowOf(jsonObjectBody(request), "row");
    const SaveOutcome outcome = saveDailyRow(context.database, caller, row);
    replyJson(response, 200, {{"code", "success"}, {"description", describe(outcome)}});
  });

  server.Post("/api/corvane/send/daily_tracking_many", [&context](const Request &request,
                                                                  Response &response) {
    const Caller caller = callerOf(requireUser(request, context));
    // Every row is parsed before any is saved, so one malformed row means nothing reaches the
    // store.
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

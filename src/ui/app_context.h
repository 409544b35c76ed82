#pragma once

struct GlobalVars;
class ApiClient;
class ReportTrackingClient;
class Router;
class UpdateChecker;

// What every screen is given when it is made: the one session record and the
// program-wide services. All members outlive every screen.
struct AppContext {
  GlobalVars &globalVars;
  ApiClient &api;
  ReportTrackingClient &reportTracking;
  Router &router;
  // The login screen's update check; none where a screen is made alone.
  UpdateChecker *updates = nullptr;
};

#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace corvane::server {

// The whole program: parses the arguments after the program name, runs the
// command and returns the exit code (0 done, 1 failed, 2 bad command line).
// Serving returns when SIGINT or SIGTERM arrives.
int runServerProgram(const std::vector<std::string> &arguments, std::istream &in, std::ostream &out,
                     std::ostream &err);

}  // namespace corvane::server

/*
 * Passes the arguments after the program name and the standard streams to `runServerProgram`.
 */
#include <iostream>
#include <string>
#include <vector>

#include "server_commands.h"

int main(int argc, char **argv) {
  return corvane::server::runServerProgram(std::vector<std::string>(argv + 1, argv + argc),
                                           std::cin, std::cout, std::cerr);
}

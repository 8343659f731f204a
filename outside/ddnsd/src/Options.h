#pragma once
#include <string>

#include "ddnsd/DdnsServer.h"
#include "ddnsd/DdnsService.h"

namespace ddnsd {

struct ProgramOptions {
    std::string databasePath;
    ServerOptions server;
    ServiceOptions service;
    bool help = false;  // --help or -h: print the usage and exit 0
};

// Reads the command line; false (with a message in error) on a bad or missing option.
bool ParseOptions(int argc, char** argv, ProgramOptions& options, std::string& error);
const char* Usage();

}  // namespace ddnsd

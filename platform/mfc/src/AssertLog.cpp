#include "plat/mfc/AssertLog.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <wx/debug.h>
#include <wx/string.h>

namespace plat::mfc {

namespace {

// After this many reports from one place, that place goes quiet.
constexpr int kReportsPerPlace = 5;

const char* g_program = "program";

void LogAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message)
{
    // Checks fail on any thread; counting and writing under one lock keeps each line whole.
    static std::mutex lock;
    static std::map<std::pair<std::string, int>, int> reports;
    const std::lock_guard<std::mutex> guard(lock);
    int& count = reports[{file.utf8_string(), line}];
    if (count >= kReportsPerPlace)
        return;
    ++count;
    std::fprintf(stderr, "%s: GUI library check failed at %s:%d in %s: %s%s%s%s\n", g_program,
                 file.utf8_str().data(), line, function.utf8_str().data(), condition.utf8_str().data(),
                 message.empty() ? "" : " (", message.utf8_str().data(), message.empty() ? "" : ")");
    if (count == kReportsPerPlace)
        std::fprintf(stderr, "%s: further failures of the check at %s:%d are not reported\n", g_program,
                     file.utf8_str().data(), line);
    std::fflush(stderr);
}

}  // namespace

void LogGuiAssertions(const char* program)
{
    if (program && *program)
        g_program = program;
    wxSetAssertHandler(&LogAssertion);
}

}  // namespace plat::mfc

/*
 * Keeps the last reported code of each failing export in one locked map; success removes the
 * entry, which makes the next failure print again.
 */
#include "EngineCall.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace engine_call {

namespace {

std::mutex g_mutex;
std::map<std::string, int> g_failing;  // export name -> the code last reported

}  // namespace

bool Succeeded(const char* exportName, int code)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (code == 0) {
        g_failing.erase(exportName);
        return true;
    }
    const auto [it, fresh] = g_failing.emplace(exportName, code);
    // A changed code prints too: of -5, -5, -7 the first and third are reported.
    if (fresh || it->second != code) {
        it->second = code;
        std::fprintf(stderr, "Engine: %s failed (%d)\n", exportName, code);
        std::fflush(stderr);
    }
    return false;
}

}  // namespace engine_call

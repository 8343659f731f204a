#pragma once

// The station's answer to an engine export's code where it has no other use for it: a failure is
// said on standard error, "Engine: KvlSetScreenMode failed (-1779)", once, and again only after
// the same export has succeeded in between, so that a call repeated at every tick cannot flood
// the log. Safe from any thread.
namespace engine_call {

// True when code is 0 (success); otherwise reports the failure as above.
bool Succeeded(const char* exportName, int code);

}  // namespace engine_call

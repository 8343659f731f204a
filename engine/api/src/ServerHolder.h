#pragma once
#include <memory>

#include "rec/EngineNetEnvironment.h"
#include "rec/NetServer.h"

namespace rec {

class EngineContext;

// The network server lives beside the engine context: created after the boards, stopped before
// the context goes and destroyed last.
bool CreateServer(EngineContext& context);
void StopServer();
void DestroyServer();
// Null outside initialisation and release.
NetServer* Server();

}  // namespace rec

/*
 * Owns the network server and its environment, and publishes the server through an atomic pointer
 * that is set last on creation and cleared first on destruction.
 */
#include "ServerHolder.h"

#include <atomic>
#include <new>

#include "EngineContext.h"

namespace rec {
namespace {

std::unique_ptr<EngineNetEnvironment> environment;
// Built on a reference to the environment, so it must be created after it and destroyed before it.
std::unique_ptr<NetServer> server;
std::atomic<NetServer*> current{nullptr};

}  // namespace

bool CreateServer(EngineContext& context) {
    environment.reset(new (std::nothrow) EngineNetEnvironment(context.Log()));
    if (!environment) return false;
    server.reset(new (std::nothrow) NetServer(*environment));
    if (!server) return false;
    context.SetLiveSink(server.get());
    // Pairs with the acquire load in Server(): a thread that sees the pointer also sees the
    // finished server.
    current.store(server.get(), std::memory_order_release);
    return true;
}

void StopServer() {
    if (server) server->Stop();
}

void DestroyServer() {
    current.store(nullptr, std::memory_order_release);
    server.reset();
    environment.reset();
}

NetServer* Server() { return current.load(std::memory_order_acquire); }

}  // namespace rec

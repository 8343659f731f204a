/*
 * Gives callers a C interface to the one network server that ServerHolder publishes. Each server
 * call fetches that pointer first and returns KVL_ERR_INVALID_ARG when it is null, so a call made
 * before creation or after release never reaches a server. Work that can run out of memory goes
 * through rec::WithoutMemoryFailure together with the error code to return. The video quality call
 * is the exception: it goes to the recorders of the engine context.
 */
#include "ExportSupport.h"
#include "ServerHolder.h"

// Declares a local and may return from the calling function, so it must stand as a statement of
// its own, never as the body of an unbraced if. The caller supplies the last semicolon.
#define KVL_SERVER_OR_RETURN(name)                   \
    rec::NetServer* const name = rec::Server();      \
    if (name == nullptr) return KVL_ERR_INVALID_ARG

KVL_EXPORT int KvlNetSetPort(int transportPort, int controlPort) {
    KVL_SERVER_OR_RETURN(server);
    server->SetPorts(transportPort, controlPort);
    return 0;
}

KVL_EXPORT int KvlNetSetEdition(const char* edition) {
    if (edition == nullptr) return KVL_ERR_INVALID_ARG;
    KVL_SERVER_OR_RETURN(server);
    return rec::WithoutMemoryFailure(KVL_ERR_NO_MEMORY, [&]() -> int {
        server->SetEdition(edition);
        return 0;
    });
}

KVL_EXPORT int KvlNetSetUser(const char* name, const char* password, int right) {
    KVL_SERVER_OR_RETURN(server);
    return rec::WithoutMemoryFailure(KVL_ERR_NO_MEMORY, [&]() -> int { return server->Users().Set(name, password, right); });
}

KVL_EXPORT int KvlNetAddUser(const char* name, const char* password, int right) {
    KVL_SERVER_OR_RETURN(server);
    return rec::WithoutMemoryFailure(KVL_ERR_NO_MEMORY, [&]() -> int { return server->Users().Add(name, password, right); });
}

KVL_EXPORT int KvlNetDelUser(const char* name) {
    KVL_SERVER_OR_RETURN(server);
    return server->Users().Delete(name);
}

// A false result from Start and a memory failure share one error code, so the caller cannot tell
// them apart. The Stop lambda is handed over as the step that undoes a half-made start.
KVL_EXPORT int KvlNetServerStart(void) {
    KVL_SERVER_OR_RETURN(server);
    return rec::WithoutMemoryFailure(
        KVL_ERR_NO_MEMORY,
        [&]() -> int { return server->Start() ? 0 : KVL_ERR_NO_MEMORY; },  // no thread for want of resources
        [&] { server->Stop(); });
}

KVL_EXPORT int KvlNetServerStop(void) {
    KVL_SERVER_OR_RETURN(server);
    server->Stop();
    return 0;
}

// Needs an engine context, not a server, because the recorders belong to the context.
KVL_EXPORT int KvlNetSetVideoQuality(int quality) {
    KVL_CONTEXT_OR_RETURN(context);
    return rec::recording::KvlNetSetVideoQuality(context->Recorders(), quality);
}

KVL_EXPORT int KvlRegisterPtzCallBack(KvlPtzCallBack fn, void* user) {
    if (fn == nullptr) return KVL_ERR_INVALID_ARG;
    KVL_SERVER_OR_RETURN(server);
    server->SetPtzCallBack(fn, user);
    return 0;
}

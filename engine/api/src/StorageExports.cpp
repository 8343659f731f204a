/*
 * Exposes the storage manager of the engine context as C calls. Each call checks its pointers
 * first, then fetches the manager, and only then acts or writes a result, so a refused call leaves
 * the caller's output untouched. Flags cross this border as int and are turned into bool, and back
 * into 0 or 1.
 */
#include "ExportSupport.h"

// Two things can be missing, the context or its storage manager, and both end the calling function
// early.
#define KVL_STORAGE_OR_RETURN(name)                                   \
    KVL_CONTEXT_OR_RETURN(context_##name);                            \
    rec::StorageManager* const name = context_##name->Storage();      \
    if (name == nullptr) return KVL_ERR_INVALID_ARG

KVL_EXPORT int KvlEnableDrives(const char* letters, const int* enable, int count) {
    // Null arrays are accepted only with a count of 0, when there is nothing to read from them.
    if (count < 0 || (count > 0 && (letters == nullptr || enable == nullptr))) return KVL_ERR_INVALID_ARG;
    KVL_STORAGE_OR_RETURN(storage);
    return rec::WithoutMemoryFailure(KVL_ERR_DRIVES,
                                     [&]() -> int { return storage->EnableDrives(letters, enable, count) == 0 ? 0 : KVL_ERR_DRIVES; });
}

KVL_EXPORT int KvlSetClearDisk(int recycleOn, int wholeDay) {
    KVL_STORAGE_OR_RETURN(storage);
    storage->SetClearDisk(recycleOn != 0, wholeDay != 0);
    return 0;
}

// Both a false result and a memory failure give KVL_ERR_NO_MEMORY; StopDiskCheck is passed as the
// undo step.
KVL_EXPORT int KvlStartDiskCheck(void) {
    KVL_STORAGE_OR_RETURN(storage);
    return rec::WithoutMemoryFailure(
        KVL_ERR_NO_MEMORY,
        [&]() -> int { return storage->StartDiskCheck() ? 0 : KVL_ERR_NO_MEMORY; },
        [&] { storage->StopDiskCheck(); });
}

KVL_EXPORT int KvlStopDiskCheck(void) {
    KVL_STORAGE_OR_RETURN(storage);
    storage->StopDiskCheck();
    return 0;
}

KVL_EXPORT int KvlGetDisckCheckStatus(int* busy) {
    if (busy == nullptr) return KVL_ERR_INVALID_ARG;
    KVL_STORAGE_OR_RETURN(storage);
    *busy = storage->IsBusy() ? 1 : 0;
    return 0;
}

KVL_EXPORT int KvlGetTotalDiskFreeSpace(int* megabytes) {
    if (megabytes == nullptr) return KVL_ERR_INVALID_ARG;
    KVL_STORAGE_OR_RETURN(storage);
    *megabytes = storage->GetUsableFreeMB();
    return 0;
}

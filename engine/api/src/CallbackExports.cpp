/*
 * Hands the station's callbacks and their user pointers to the motion slot, log queue or display
 * of the running engine context, and refuses with KVL_ERR_INVALID_ARG while there is none.
 */
#include "ExportSupport.h"

KVL_EXPORT int KvlRegisterMotionCallBack(KvlMotionCallBack fn, void* user) {
    if (fn == nullptr) return KVL_ERR_INVALID_ARG;
    KVL_CONTEXT_OR_RETURN(context);
    context->motionCallback.Set(fn, user);
    return 0;
}

KVL_EXPORT int KvlRegisterLogCallBack(KvlLogCallBack fn, void* user) {
    // The log callback also needs a user pointer; the motion callback accepts a null one.
    if (fn == nullptr || user == nullptr) return KVL_ERR_INVALID_ARG;
    KVL_CONTEXT_OR_RETURN(context);
    context->Log().SetCallback(fn, user);
    return 0;
}

KVL_EXPORT int KvlRegisterDrawBackgroundCallBackPtr(KvlDrawBackgroundCallBack fn, void* user) {
    KVL_CONTEXT_OR_RETURN(context);
    context->Display().SetBackgroundCallback(fn, user);
    return 0;
}

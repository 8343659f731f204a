#pragma once

#include <dlfcn.h>

namespace plat {

// Looks up a function of the GUI toolkit (GTK, GDK, Xlib) already loaded into the process, so
// code that needs a native call does not link against the toolkit's own headers.
template <typename Fn>
bool FindToolkitSymbol(Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
    return fn != nullptr;
}

}  // namespace plat

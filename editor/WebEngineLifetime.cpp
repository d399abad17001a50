#include "editor/WebEngineLifetime.h"

#if defined(__linux__) || defined(__FreeBSD__)
#include <dlfcn.h>
#endif

#include <initializer_list>

namespace WebEngineLifetime
{
#if defined(__linux__) || defined(__FreeBSD__)
namespace
{
// The names and order the framework tries, so the pinned copy is the one it will use.
bool pinFirstAvailable()
{
    for (auto set : { std::initializer_list<const char*> { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so" },
                      std::initializer_list<const char*> { "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so" } })
    {
        bool all = true;
        for (auto* name : set)
            // The handle is never closed: together with RTLD_NODELETE no later close can unload it.
            all = all && dlopen (name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
        if (all)
            return true;
    }
    return false;
}
} // namespace

bool keepLoaded()
{
    static const bool pinned = pinFirstAvailable();
    return pinned;
}

bool isResident (const char* libraryName)
{
    auto* handle = dlopen (libraryName, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose (handle);
    return true;
}
#else
bool keepLoaded() { return false; }
bool isResident (const char*) { return false; }
#endif
} // namespace WebEngineLifetime

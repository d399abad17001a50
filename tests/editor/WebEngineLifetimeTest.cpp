#include <gtest/gtest.h>

#include "editor/WebEngineLifetime.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
// The framework opens the engine with a handle of its own and closes it at shutdown; the engine's
// allocator thread is still running in it then, so the close must not unload it.
TEST (WebEngineLifetime, FrameworkCloseLeavesTheEngineLoaded)
{
    if (! WebEngineLifetime::keepLoaded())
    {
        const auto* ci = std::getenv ("CI");
        if (ci != nullptr && std::strcmp (ci, "true") == 0)
            FAIL() << "no web engine to pin (scripts/setup.sh installs libwebkit2gtk-4.1)";
        GTEST_SKIP() << "no web engine installed";
    }
    EXPECT_TRUE (WebEngineLifetime::keepLoaded()) << "a second call answers the same";

    for (auto* name : { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so" })
    {
        if (! WebEngineLifetime::isResident (name))
            continue; // the 4.0 pair was the one pinned
        {
            juce::DynamicLibrary frameworkHandle (name);
            ASSERT_NE (frameworkHandle.getNativeHandle(), nullptr) << name;
        }
        EXPECT_TRUE (WebEngineLifetime::isResident (name)) << name << " was unloaded by the framework's close";
    }
}
#endif

TEST (WebEngineLifetime, AnAbsentLibraryIsNotResident)
{
    EXPECT_FALSE (WebEngineLifetime::isResident ("libtessaline-no-such-library.so"));
}

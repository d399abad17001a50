#pragma once

// On Linux the web view's engine is loaded into the host's process, where its allocator starts a
// thread of its own the moment the library loads. The framework unloads the engine when the last
// plug-in instance shuts down, with that thread still running in it: the host crashes on the
// unmapped code (the LV2 manifest tool did, about one run in four). Keeping the engine loaded
// for the life of the process leaves the thread somewhere to run.
namespace WebEngineLifetime
{
// Loads the engine pinned, once per process, before anything else loads it. Returns whether an
// engine is now pinned (always false where there is nothing to pin).
bool keepLoaded();

// Whether the named library is in the process now, without loading it.
bool isResident (const char* libraryName);
} // namespace WebEngineLifetime

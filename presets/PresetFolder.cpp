/*
 * Builds the preset folder path for a given system from a set of user folders, and gathers those
 * folders for the running process before asking for its own system's answer. Because locate only
 * combines the folders it is given, any system's path can be produced on any machine.
 */
#include "presets/PresetFolder.h"

#include <cstdlib>

namespace PresetFolder
{
juce::File locate (System system, const Places& places)
{
    switch (system)
    {
        case System::MacOS:
            return places.home.getChildFile ("Library/Audio/Presets/Brenvale/Tessaline");

        case System::Windows:
            return places.documents.getChildFile ("Brenvale").getChildFile ("Tessaline").getChildFile ("Presets");

        case System::Linux:
        {
            // Only a path from the root counts; "~" means nothing in an environment variable.
            const auto dataHome = places.xdgDataHome.startsWithChar ('/')
                                      ? juce::File (places.xdgDataHome)
                                      : places.home.getChildFile (".local/share");
            return dataHome.getChildFile ("Brenvale/Tessaline/Presets");
        }
    }
    // Reached only for a value outside the three enumerators, giving an empty juce::File.
    return {};
}

juce::File locateForThisSystem()
{
    Places places;
    places.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    places.documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // When the variable is unset, xdgDataHome stays empty, fails the leading-slash test and so
    // falls back to ".local/share" under home.
    if (const char* value = std::getenv ("XDG_DATA_HOME"))
        places.xdgDataHome = juce::String::fromUTF8 (value);

   #if JUCE_MAC
    return locate (System::MacOS, places);
   #elif JUCE_WINDOWS
    return locate (System::Windows, places);
   #else
    return locate (System::Linux, places);
   #endif
}
} // namespace PresetFolder

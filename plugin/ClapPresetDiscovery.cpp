// How CLAP hosts find the factory presets: a preset-discovery factory whose one provider declares a
// location inside the plug-in and lists every factory preset there, its name as its load key. The
// host then loads one through the preset-load extension (ClapNoteSupport). The CLAP wrapper asks for
// this factory by name, so only Tessaline.clap contains it.

#include "presets/PresetManager.h"

#include <clap/entry.h>
#include <clap/factory/preset-discovery.h>
#include <clap/universal-plugin-id.h>

#include <cstring>

namespace
{
// The plug-in id every preset belongs to: the CLAP_ID the build gives the plug-in.
constexpr const char* pluginId = "com.brenvale.tessaline";

const clap_preset_discovery_provider_descriptor providerDescriptor {
    CLAP_VERSION, "com.brenvale.tessaline.factory-presets", "Tessaline factory presets", "Brenvale"
};

const clap_preset_discovery_indexer* indexerOf (const clap_preset_discovery_provider* provider)
{
    return static_cast<const clap_preset_discovery_indexer*> (provider->provider_data);
}

bool declareLocation (const clap_preset_discovery_provider* provider)
{
    const auto* indexer = indexerOf (provider);
    const clap_preset_discovery_location location { CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Tessaline factory presets",
                                                    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr };
    return indexer->declare_location != nullptr && indexer->declare_location (indexer, &location);
}

bool listPresets (const clap_preset_discovery_provider*, uint32_t locationKind, const char*,
                  const clap_preset_discovery_metadata_receiver* receiver)
{
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || receiver == nullptr)
        return false;

    const clap_universal_plugin_id plugin { "clap", pluginId };
    for (const auto& preset : PresetManager::getFactoryPresetData())
    {
        if (! receiver->begin_preset (receiver, preset.name, preset.name))
            break;
        receiver->add_plugin_id (receiver, &plugin);
        receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        receiver->add_creator (receiver, "Brenvale");
        receiver->add_extra_info (receiver, "category", preset.category);
    }
    return true;
}

uint32_t providerCount (const clap_preset_discovery_factory*) { return 1; }

const clap_preset_discovery_provider_descriptor* describeProvider (const clap_preset_discovery_factory*, uint32_t index)
{
    return index == 0 ? &providerDescriptor : nullptr;
}

const clap_preset_discovery_provider* createProvider (const clap_preset_discovery_factory*,
                                                      const clap_preset_discovery_indexer* indexer, const char* id)
{
    if (indexer == nullptr || id == nullptr || std::strcmp (id, providerDescriptor.id) != 0)
        return nullptr;
    return new clap_preset_discovery_provider {
        &providerDescriptor,
        const_cast<clap_preset_discovery_indexer*> (indexer),
        declareLocation,
        [] (const clap_preset_discovery_provider* provider) { delete provider; },
        listPresets,
        [] (const clap_preset_discovery_provider*, const char*) -> const void* { return nullptr; },
    };
}

const clap_preset_discovery_factory presetDiscoveryFactory { providerCount, describeProvider, createProvider };
} // namespace

// The CLAP wrapper's hook for factories beyond the plug-in factory.
const void* clapJuceExtensionCustomFactory (const char* factoryId);
const void* clapJuceExtensionCustomFactory (const char* factoryId)
{
    if (factoryId != nullptr
        && (std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0
            || std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0))
        return &presetDiscoveryFactory;
    return nullptr;
}

#include "presets/PresetManager.h"
#include "presets/PresetFolder.h"
#include "common/JsonHelper.h"
#include "common/SafeXml.h"
#include "tuning/TuningEngine.h"

#include <cstring>

namespace
{
// Longest file name (in UTF-8 bytes) that the file systems the instrument runs on accept.
constexpr size_t maxFileNameBytes = 255;

const char* const temperamentParameterID = "tuning_temperamentPreset";
const char* const userCategory = "User";
const char* const pageCategories[] = { "All", "Ambient", "Cinematic", "Classic Pads", "Drones", "Experimental" };

bool isControlCharacter (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

bool isFactoryName (const juce::String& name)
{
    for (const auto& preset : PresetManager::getFactoryPresetData())
        if (name == preset.name)
            return true;
    return false;
}

const juce::XmlElement* firstChildElement (const juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (! child->isTextElement())
            return child;
    return nullptr;
}

// A short hidden name that no "*.xml" listing picks up, even if a crash leaves it behind.
juce::File freshTemporaryFileIn (const juce::File& folder)
{
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        const auto candidate = folder.getChildFile (".tessaline-" + suffix + ".tmp");
        if (! candidate.exists())
            return candidate;
    }
    return {};
}

// The document goes to a temporary file beside the target and is moved into place only once it is
// complete on disk, so a failed write never leaves a half-written preset or loses the old one.
bool writeDocument (const juce::XmlElement& root, const juce::File& target, bool replaceExisting)
{
    const auto tempPath = freshTemporaryFileIn (target.getParentDirectory());
    if (tempPath == juce::File())
        return false;

    juce::TemporaryFile temp (target, tempPath);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        root.writeTo (out, {});
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    if (replaceExisting)
        return temp.overwriteTargetFileWithTemporary();
    return ! target.exists() && temp.getFile().moveFileTo (target);
}
} // namespace

PresetManager::PresetManager (PresetHost& owner, const juce::File& folder)
    : host (owner)
{
    setPresetFolder (folder);
}

juce::File PresetManager::getDefaultPresetFolder()
{
    return PresetFolder::locateForThisSystem();
}

void PresetManager::setPresetFolder (const juce::File& folder)
{
    presetFolder = folder;
}

void PresetManager::restoreFactoryIndex (int index)
{
    currentFactoryIndex = index >= 0 && index < (int) getFactoryPresetData().size() ? index : -1;
}

void PresetManager::setCurrent (const juce::String& name, int factoryIndex)
{
    currentPresetName = name;
    currentFactoryIndex = factoryIndex;
}

bool PresetManager::isValidPresetName (const juce::String& name)
{
    if (name.trim().isEmpty() || name == "." || name == "..")
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '/' || c == '\\' || isControlCharacter (c))
            return false;
    }

    return name.getNumBytesAsUTF8() + std::strlen (fileExtension) <= maxFileNameBytes;
}

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    if (presetFolder == juce::File() || ! isValidPresetName (name))
        return {};

    // Built from the full path rather than getChildFile, which reads a leading "~" as a home folder.
    const juce::File file (presetFolder.getFullPathName() + juce::File::getSeparatorString() + name + fileExtension);
    if (file.getParentDirectory() != presetFolder)
        return {};
    return file;
}

std::vector<PresetManager::PresetInfo> PresetManager::buildFlatList() const
{
    std::vector<PresetInfo> list;
    for (const auto& preset : getFactoryPresetData())
        list.push_back ({ preset.name, preset.category, true });

    if (! presetFolder.isDirectory())
        return list;

    const auto files = presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension);
    for (const auto& file : files)
    {
        const auto xml = SafeXml::parseFile (file);
        if (xml == nullptr || xml->getTagName() != rootTag)
            continue;

        PresetInfo info;
        info.name = xml->hasAttribute ("name") ? xml->getStringAttribute ("name") : file.getFileNameWithoutExtension();
        info.category = xml->hasAttribute ("category") ? xml->getStringAttribute ("category")
                                                       : juce::String (userCategory);
        if (isFactoryName (info.name))
            continue;
        list.push_back (std::move (info));
    }
    return list;
}

bool PresetManager::loadPreset (const juce::String& name, bool isFactory)
{
    const bool loaded = isFactory ? loadFactoryPreset (name) : loadUserPreset (name);
    if (! loaded)
        return false;

    int factoryIndex = -1;
    const auto& table = getFactoryPresetData();
    for (size_t i = 0; isFactory && i < table.size(); ++i)
        if (name == table[i].name)
            factoryIndex = (int) i;
    setCurrent (name, factoryIndex);

    // The host's program display follows whatever loaded the preset: the page, or the host itself.
    host.presetLoaded();
    return true;
}

bool PresetManager::loadUserPreset (const juce::String& name)
{
    const auto file = getPresetFile (name);
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto xml = SafeXml::parseFile (file);
    if (xml == nullptr)
        return false;
    const auto* state = firstChildElement (*xml);
    if (state == nullptr)
        return false;
    return restoreFromXml (*state);
}

bool PresetManager::loadFactoryPreset (const juce::String& name)
{
    const auto& table = getFactoryPresetData();
    const auto preset = std::find_if (table.begin(), table.end(), [&] (const auto& p) { return name == p.name; });
    if (preset == table.end())
        return false;

    auto state = host.copyParameterState();
    const auto setValue = [&state] (const juce::String& id, double value)
    {
        for (auto child : state)
        {
            if (child.hasType ("PARAM") && child["id"].toString() == id)
            {
                child.setProperty ("value", value, nullptr);
                return;
            }
        }
    };

    for (const auto& [id, text] : preset->parameters)
        if (host.hasParameter (id))
            setValue (id, (double) (float) text.getDoubleValue());

    // The temperament travels through its parameter, so host and page show the preset's tuning.
    setValue (temperamentParameterID, (double) preset->temperamentIndex);

    // Only the preset's own tuning selection goes into the element. Whatever an earlier restore left
    // there (intervals, enabled degrees, keyboard mapping) is stale and would otherwise come back:
    // old intervals under this preset's scale name.
    auto tuning = state.getChildWithName (PresetHost::tuningElementType);
    if (! tuning.isValid())
    {
        tuning = juce::ValueTree (PresetHost::tuningElementType);
        state.appendChild (tuning, nullptr);
    }
    tuning.removeAllProperties (nullptr);
    tuning.setProperty ("preset", preset->temperamentIndex, nullptr);
    tuning.setProperty ("scaleName", preset->scaleName, nullptr);
    tuning.setProperty ("tonic", preset->tonic, nullptr);

    const auto xml = state.createXml();
    if (xml == nullptr || ! restoreFromXml (*xml))
        return false;

    // The restore only calls the temperament's parameter callback when the value changed; a custom
    // tuning loaded under the same temperament value would otherwise stay. The tonic is kept.
    host.getTuningEngine().setBuiltInPreset (preset->temperamentIndex);
    host.resetEnabledIntervalsIfDegreeCountChanged();
    return true;
}

bool PresetManager::restoreFromXml (const juce::XmlElement& state)
{
    // Straight into the parameter tree, as the host's restore does: writing a foreign document back
    // out as text first would hand whatever it holds to the framework's writer. A state of another
    // kind is refused; answering true would report a load that changed nothing.
    if (! host.restoreStateFromXml (state))
        return false;
    // A preset without enabled degrees may bring a tuning of another size.
    host.resetEnabledIntervalsIfDegreeCountChanged();
    return true;
}

bool PresetManager::savePreset (const juce::String& name, const juce::String& category)
{
    const auto file = getPresetFile (name);
    if (file == juce::File() || file.isDirectory())
        return false;

    auto state = host.createStateXml();
    if (state == nullptr)
        return false;

    juce::XmlElement root (rootTag);
    root.setAttribute ("name", name);
    root.setAttribute ("category", category);
    root.setAttribute ("version", formatVersion);
    root.setAttribute ("date", juce::Time::getCurrentTime().toISO8601 (false));
    root.addChildElement (state.release());

    // The first save makes the folder; it may also have been removed since the last one.
    if (! presetFolder.createDirectory() || ! writeDocument (root, file, true))
        return false;
    setCurrent (name, -1);
    return true;
}

bool PresetManager::deletePreset (const juce::String& name)
{
    const auto file = getPresetFile (name);
    if (file == juce::File() || ! file.existsAsFile() || ! file.deleteFile())
        return false;
    if (name == currentPresetName)
        setCurrent ({}, -1);
    return true;
}

bool PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    if (newName == oldName)
        return false;

    const auto oldFile = getPresetFile (oldName);
    const auto newFile = getPresetFile (newName);
    if (oldFile == juce::File() || newFile == juce::File() || ! oldFile.existsAsFile() || newFile.exists())
        return false;

    auto xml = SafeXml::parseFile (oldFile);
    if (xml == nullptr)
        return false;
    xml->setAttribute ("name", newName);

    if (! writeDocument (*xml, newFile, false))
        return false;

    oldFile.deleteFile();
    if (oldName == currentPresetName)
        setCurrent (newName, -1);
    return true;
}

std::optional<juce::String> PresetManager::loadNextPreset()
{
    return loadNeighbour (1);
}

std::optional<juce::String> PresetManager::loadPrevPreset()
{
    return loadNeighbour (-1);
}

std::optional<juce::String> PresetManager::loadNeighbour (int step)
{
    const auto list = buildFlatList();
    if (list.empty())
        return std::nullopt;

    const int n = (int) list.size();
    int index = 0;
    for (int i = 0; i < n; ++i)
    {
        if (list[(size_t) i].name == currentPresetName)
        {
            index = i;
            break;
        }
    }

    const auto& entry = list[(size_t) (((index + step) % n + n) % n)];
    if (! loadPreset (entry.name, entry.isFactory))
        return std::nullopt;
    return currentPresetName;
}

juce::String PresetManager::getPresetListJSON() const
{
    JsonHelper::JsonArrayBuilder array;
    for (const auto& info : buildFlatList())
    {
        JsonHelper::JsonObjectBuilder object;
        object.add ("name", info.name).add ("category", info.category).add ("isFactory", info.isFactory ? 1 : 0);
        array.add (object);
    }
    return "[" + array.str() + "]";
}

juce::String PresetManager::getPresetCategoriesJSON()
{
    JsonHelper::JsonArrayBuilder array;
    for (auto* category : pageCategories)
        array.add (JsonHelper::JsonObjectBuilder().add ("name", juce::String (category)));
    return "[" + array.str() + "]";
}

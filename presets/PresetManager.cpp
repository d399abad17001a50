/*
 * Lists, loads, saves, deletes and renames presets: factory presets come from a compiled-in table,
 * user presets from XML files in one folder. Every load decodes or builds a SavedState, hands it
 * to the host through apply, and then records the current name and factory index. Saves and
 * renames go through writeDocument, which writes a temporary file first and only then moves it
 * into place. The flat list puts the factory table first and then the user files, and the
 * neighbour loads and the page's JSON are both built from that list.
 */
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

// The parameter a factory load writes its temperament index into, so that the value travels with
// the rest of the state.
const char* const temperamentParameterID = "tuning_temperamentPreset";
const char* const userCategory = "User";
// Sent to the page as its category choices; "User", the fallback for files without a category, is
// not among them.
const char* const pageCategories[] = { "All", "Ambient", "Cinematic", "Classic Pads", "Drones", "Experimental" };

bool isControlCharacter (juce::juce_wchar c)
{
    // Rejects the C0 controls (below space, e.g. tab 0x09), DEL and the C1 range 0x80 to 0x9f.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

bool isFactoryName (const juce::String& name)
{
    // A linear scan of the table; buildFlatList calls it once for each user file it reads.
    for (const auto& preset : PresetManager::getFactoryPresetData())
        if (name == preset.name)
            return true;
    return false;
}

const juce::XmlElement* firstChildElement (const juce::XmlElement& root)
{
    // Text nodes, such as the whitespace between tags, are skipped so that the state element is
    // found.
    for (auto* child : root.getChildIterator())
        if (! child->isTextElement())
            return child;
    return nullptr;
}

// A short hidden name that no "*.xml" listing picks up, even if a crash leaves it behind.
juce::File freshTemporaryFileIn (const juce::File& folder)
{
    // After 16 names that all exist it gives an empty juce::File, which writeDocument treats as a
    // failure.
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

    // The temporary file is tied to its target so that it can later overwrite that target.
    juce::TemporaryFile temp (target, tempPath);
    {
        // The stream lives in its own block so that it is closed before the file is moved or made
        // to overwrite the target.
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        root.writeTo (out, {});
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // A rename passes false: if the target already exists nothing is moved and false is returned.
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
    // An index outside the table, e.g. 12 for a table of 10, leaves no factory program (-1).
    currentFactoryIndex = index >= 0 && index < (int) getFactoryPresetData().size() ? index : -1;
}

void PresetManager::setCurrent (const juce::String& name, int factoryIndex)
{
    currentPresetName = name;
    currentFactoryIndex = factoryIndex;
}

bool PresetManager::isValidPresetName (const juce::String& name)
{
    // The trim is used only for this test; a valid name keeps its leading and trailing spaces in
    // the file name.
    if (name.trim().isEmpty() || name == "." || name == "..")
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '/' || c == '\\' || isControlCharacter (c))
            return false;
    }

    // Counts the extension too: with ".xml" (4 bytes), a 251-byte name passes and a 252-byte name
    // fails.
    return name.getNumBytesAsUTF8() + std::strlen (fileExtension) <= maxFileNameBytes;
}

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    // Without a folder there is no user file for any name.
    if (presetFolder == juce::File() || ! isValidPresetName (name))
        return {};

    // Built from the full path rather than getChildFile, which reads a leading "~" as a home folder.
    const juce::File file (presetFolder.getFullPathName() + juce::File::getSeparatorString() + name + fileExtension);
    // A second check that the joined path still names a direct child of the folder.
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

    // Non-recursive, matching only the extension, so the ".tmp" files left by writeDocument are
    // never listed.
    const auto files = presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension);
    for (const auto& file : files)
    {
        const auto xml = SafeXml::parseFile (file);
        // Files that cannot be read, or whose root element has another tag, are left out of the
        // list.
        if (xml == nullptr || xml->getTagName() != rootTag)
            continue;

        PresetInfo info;
        // The name stored in the document takes precedence over the file name.
        info.name = xml->hasAttribute ("name") ? xml->getStringAttribute ("name") : file.getFileNameWithoutExtension();
        info.category = xml->hasAttribute ("category") ? xml->getStringAttribute ("category")
                                                       : juce::String (userCategory);
        // A user file that carries a factory name is hidden, because loading by that name would
        // pick the factory entry.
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
    // A factory load records the table index of the matching name; a user load records -1.
    for (size_t i = 0; isFactory && i < table.size(); ++i)
        if (name == table[i].name)
            factoryIndex = (int) i;
    setCurrent (name, factoryIndex);

    // The host's program display follows whatever loaded the preset: the page, or the host itself.
    host.presetLoaded();
    return true;
}

Decoded<SavedState> PresetManager::decodePresetFile (const void* data, size_t sizeInBytes, const StateParameters& parameters)
{
    juce::String reason;
    // On a parse failure the reason is filled in and passed on through the refusal.
    const auto xml = SafeXml::parse (data, sizeInBytes, &reason);
    if (xml == nullptr)
        return Decoded<SavedState>::refuse (reason);
    const auto* state = firstChildElement (*xml);
    if (state == nullptr)
        return Decoded<SavedState>::refuse ("not a preset: the document holds no state");
    // Nothing has been applied yet, so a refusal at any stage leaves the instrument unchanged.
    return SavedState::read (*state, parameters);
}

std::unique_ptr<juce::XmlElement> PresetManager::createPresetDocument (std::unique_ptr<juce::XmlElement> state,
                                                                       const juce::String& name, const juce::String& category)
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("name", name);
    root->setAttribute ("category", category);
    root->setAttribute ("version", formatVersion);
    root->setAttribute ("date", juce::Time::getCurrentTime().toISO8601 (false));
    // Ownership of the state element moves to the root.
    root->addChildElement (state.release());
    return root;
}

bool PresetManager::loadUserPreset (const juce::String& name)
{
    const auto file = getPresetFile (name);
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    juce::MemoryBlock bytes;
    if (! SafeXml::readFile (file, bytes))
        return false;
    // The state is read against the host's parameters, and only a successful decode reaches apply.
    const auto state = decodePresetFile (bytes.getData(), bytes.getSize(), host.getStateParameters());
    if (! state)
        return false;
    apply (*state);
    return true;
}

bool PresetManager::loadFactoryPreset (const juce::String& name)
{
    const auto& table = getFactoryPresetData();
    const auto preset = std::find_if (table.begin(), table.end(), [&] (const auto& p) { return name == p.name; });
    if (preset == table.end())
        return false;

    const auto& parameters = host.getStateParameters();
    SavedState state;
    // One slot per host parameter; parameters the preset does not name stay unset.
    state.parameters.resize ((size_t) parameters.size());
    const auto setValue = [&] (const juce::String& id, double value)
    {
        // IDs that the host does not have are ignored.
        if (const int index = parameters.indexOf (id); index >= 0)
            state.parameters[(size_t) index] = parameters.hold (index, value);
    };

    for (const auto& [id, text] : preset->parameters)
        setValue (id, (double) (float) text.getDoubleValue());

    // The temperament travels through its parameter, so host and page show the preset's tuning.
    setValue (temperamentParameterID, (double) preset->temperamentIndex);

    // Only the preset's own tuning selection: no intervals, enabled degrees or keyboard mapping, so
    // none that an earlier restore brought stays under this preset's tuning.
    TuningState tuning;
    tuning.builtInPreset = preset->temperamentIndex;
    tuning.scaleName = preset->scaleName;
    // Clamped to 0 to highestTonic, as TuningState::read clamps a tonic it reads.
    tuning.tonic = juce::jlimit (0, TuningEngine::highestTonic, preset->tonic);
    // The order a factory load has always written them in, which the states saved after it keep.
    tuning.attributeOrder = { "preset", "scaleName", "tonic" };
    state.tuning = tuning;
    // apply also resets the enabled degrees; the second reset below follows the explicit
    // temperament change.
    apply (state);

    // The restore only calls the temperament's parameter callback when the value changed; a custom
    // tuning loaded under the same temperament value would otherwise stay. The tonic is kept.
    host.getTuningEngine().setBuiltInPreset (preset->temperamentIndex);
    host.resetEnabledIntervalsIfDegreeCountChanged();
    return true;
}

void PresetManager::apply (const SavedState& state)
{
    // The host applies the decoded state first, and the enabled degrees are then checked against
    // the tuning it brought.
    host.applyState (state);
    // A preset without enabled degrees may bring a tuning of another size.
    host.resetEnabledIntervalsIfDegreeCountChanged();
}

bool PresetManager::savePreset (const juce::String& name, const juce::String& category)
{
    const auto file = getPresetFile (name);
    // Refuses a name that is already used by a folder.
    if (file == juce::File() || file.isDirectory())
        return false;

    auto state = host.createStateXml();
    if (state == nullptr)
        return false;

    const auto root = createPresetDocument (std::move (state), name, category);

    // The first save makes the folder; it may also have been removed since the last one.
    if (! presetFolder.createDirectory() || ! writeDocument (*root, file, true))
        return false;
    // A saved preset becomes the current one, as a user preset with no factory program.
    setCurrent (name, -1);
    return true;
}

bool PresetManager::deletePreset (const juce::String& name)
{
    const auto file = getPresetFile (name);
    if (file == juce::File() || ! file.existsAsFile() || ! file.deleteFile())
        return false;
    // Deleting the current preset leaves no current name, so the neighbour loads start again from
    // the first entry.
    if (name == currentPresetName)
        setCurrent ({}, -1);
    return true;
}

bool PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    // Renaming to the same name is refused rather than treated as a success.
    if (newName == oldName)
        return false;

    const auto oldFile = getPresetFile (oldName);
    const auto newFile = getPresetFile (newName);
    // The new name must be free, so a rename never replaces another preset.
    if (oldFile == juce::File() || newFile == juce::File() || ! oldFile.existsAsFile() || newFile.exists())
        return false;

    auto xml = SafeXml::parseFile (oldFile);
    if (xml == nullptr)
        return false;
    // Only the name attribute changes; the category, version, date and state stay as they were.
    xml->setAttribute ("name", newName);

    if (! writeDocument (*xml, newFile, false))
        return false;

    // The old file is removed only once the new one is in place, so a failed write leaves the old
    // preset as it was.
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
    // When the current name is not in the list, stepping starts from the first entry: next loads
    // entry 1 and previous loads the last.
    int index = 0;
    for (int i = 0; i < n; ++i)
    {
        if (list[(size_t) i].name == currentPresetName)
        {
            index = i;
            break;
        }
    }

    // Wraps negative steps as well: index 0, step -1 and n = 5 give (-1 % 5 + 5) % 5 = 4.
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
        // The page receives isFactory as 1 or 0.
        object.add ("name", info.name).add ("category", info.category).add ("isFactory", info.isFactory ? 1 : 0);
        array.add (object);
    }
    // The builder gives only the comma-joined items, so the brackets are added here.
    return "[" + array.str() + "]";
}

juce::String PresetManager::getPresetCategoriesJSON()
{
    JsonHelper::JsonArrayBuilder array;
    for (auto* category : pageCategories)
        array.add (JsonHelper::JsonObjectBuilder().add ("name", juce::String (category)));
    return "[" + array.str() + "]";
}

/*
 * Exercises the preset manager against a real processor in a scratch folder: listing factory and
 * user presets, saving and reloading whole instrument states, renaming, deleting, stepping through
 * the list, and refusing names or files it cannot use. Tests compare Fingerprint snapshots of the
 * processor and directory snapshots of the folder to show that a failed operation changed nothing.
 * In these tests user entries follow the twelve factory entries in the flat list, so index 12 is
 * the first user entry.
 */
#include "PresetTestSupport.h"
#include "support/ProcessorProbe.h"

#include <regex>

using namespace PresetTestSupport;

namespace
{
using PresetManagerTest = PresetFixture;

// Keeps list order, so a test can drop the factory entries by position and compare the rest as one
// string.
juce::StringArray names (const std::vector<PresetManager::PresetInfo>& list)
{
    juce::StringArray result;
    for (const auto& info : list)
        result.add (info.name);
    return result;
}

// Returns a pointer into the given list, or nullptr when no entry has that name; the pointer is
// valid only as long as that list lives.
const PresetManager::PresetInfo* find (const std::vector<PresetManager::PresetInfo>& list, const juce::String& name)
{
    for (const auto& info : list)
        if (info.name == name)
            return &info;
    return nullptr;
}

// Every file below a folder with its contents, to show an operation touched nothing.
std::map<juce::String, juce::String> snapshot (const juce::File& dir)
{
    std::map<juce::String, juce::String> files;
    // Recursive and including folders, so an added subfolder or any extra file changes the map,
    // not only a file whose text changed.
    for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        // Folders get a marker value instead of contents; keys are paths relative to the folder,
        // so two snapshots of the same folder compare directly.
        files[f.getRelativePathFrom (dir)] = f.isDirectory() ? juce::String ("<dir>") : f.loadFileAsString();
    }
    return files;
}

// Files put into the folder from outside, as a user would; the folder may not exist yet.
void writeFile (const juce::File& file, const juce::String& text)
{
    // createDirectory also succeeds when the folder already exists; as an ASSERT in a void helper,
    // a failure returns from this helper only, while still failing the test.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

juce::String presetDocument (const juce::String& attributes, const juce::String& body)
{
    // Lets tests hand-make files with or without a name, a category or a Parameters child.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TessalinePreset " + attributes + ">" + body + "</TessalinePreset>";
}
} // namespace

TEST_F (PresetManagerTest, FreshManagerCreatesNothingAndListsTheFactoryPresets)
{
    // Only constructing the manager must not create its folder on disk.
    EXPECT_FALSE (root.exists());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");

    const auto list = manager.buildFlatList();
    // With no user files the list is exactly the factory table, in table order.
    ASSERT_EQ (list.size(), 12u);
    const auto& table = PresetManager::getFactoryPresetData();
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].name, table[i].name);
        EXPECT_EQ (list[i].category, table[i].category);
        EXPECT_TRUE (list[i].isFactory);
    }

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (manager.getPresetListJSON(), parsed).wasOk());
    ASSERT_EQ (parsed.size(), 12);
    EXPECT_EQ (parsed[5]["name"].toString(), "Glass Bells");
    EXPECT_EQ (parsed[5]["category"].toString(), "Classic Pads");
    // isFactory is written as 1 or 0, not true or false, as the exact prefix below shows.
    EXPECT_TRUE (parsed[5]["isFactory"].isInt());
    EXPECT_TRUE (manager.getPresetListJSON().startsWith ("[{\"name\":\"Init\",\"category\":\"Classic Pads\",\"isFactory\":1},"));

    // A static call, so the category list does not depend on any folder: All first, then the rest
    // in alphabetical order.
    EXPECT_EQ (PresetManager::getPresetCategoriesJSON(),
               "[{\"name\":\"All\"},{\"name\":\"Ambient\"},{\"name\":\"Cinematic\"},{\"name\":\"Classic Pads\"},"
               "{\"name\":\"Drones\"},{\"name\":\"Experimental\"}]");
}

TEST_F (PresetManagerTest, SavedPresetRoundTripsEveryParameterAndTheTuning)
{
    setPlain (processor, "voiceCount", 9.0f);
    setPlain (processor, "filterCutoff", 1234.0f);
    setPlain (processor, "delayMode", 1.0f);
    setPlain (processor, "eqLowGain", -3.5f);
    processor.getTuningEngine().setCustomIntervals ({ 0, 150, 350, 500, 720, 1210 }, "Odd Five");
    // Resetting after the custom scale sizes the enabled-degree flags for its degrees, so setFlag
    // (2, false) below clears a degree that exists.
    processor.resetEnabledIntervalsIfDegreeCountChanged();
    processor.getTuningEngine().setTonicNote (3);
    inside (processor).enabledIntervals.setFlag (2, false);
    // Taken after every change, so the reload must bring back parameters, intervals, scale name,
    // tonic and degree flags together.
    const Fingerprint saved (processor);

    ASSERT_TRUE (manager.savePreset ("My Pad", "Drones"));
    EXPECT_EQ (manager.getCurrentPresetName(), "My Pad");

    const auto file = folder.getChildFile ("My Pad.xml");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TessalinePreset");
    // Exactly four attributes in a fixed order: name, category, version, then date; the loop
    // checks positions, not only presence.
    ASSERT_EQ (xml->getNumAttributes(), 4);
    const char* attributeOrder[] = { "name", "category", "version", "date" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (xml->getAttributeName (i), attributeOrder[i]);
    EXPECT_EQ (xml->getStringAttribute ("name"), "My Pad");
    EXPECT_EQ (xml->getStringAttribute ("version"), "2.7.0");
    // A compact ISO 8601 stamp: eight date digits, T, six time digits, a dot and three millisecond
    // digits, then Z or a signed four-digit offset.
    EXPECT_TRUE (std::regex_match (xml->getStringAttribute ("date").toStdString(),
                                   std::regex (R"(\d{8}T\d{6}\.\d{3}(Z|[+-]\d{4}))")))
        << xml->getStringAttribute ("date");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getFirstChildElement()->getTagName(), "Parameters");
    // The tuning travels inside Parameters as a tuningEngine child; the child count above rules
    // out a second top-level element.
    EXPECT_NE (xml->getFirstChildElement()->getChildByName ("tuningEngine"), nullptr);

    const auto list = manager.buildFlatList();
    // One user entry after the twelve factory ones, at index 12.
    ASSERT_EQ (list.size(), 13u);
    EXPECT_EQ (list[12].name, "My Pad");
    EXPECT_EQ (list[12].category, "Drones");
    EXPECT_FALSE (list[12].isFactory);

    ASSERT_TRUE (manager.loadPreset ("Glass Bells", true));
    // Moving the tonic to 0, away from the saved 3, makes the comparison below fail before the
    // reload, whatever the factory preset sets.
    processor.getTuningEngine().setTonicNote (0);
    ASSERT_FALSE (Fingerprint (processor) == saved);

    // false selects the user file; the whole fingerprint, and the custom scale's name, must come
    // back.
    ASSERT_TRUE (manager.loadPreset ("My Pad", false));
    EXPECT_TRUE (Fingerprint (processor) == saved);
    EXPECT_EQ (processor.getTuningEngine().getScaleName(), "Odd Five");
    EXPECT_EQ (manager.getCurrentPresetName(), "My Pad");

    // Saving again replaces the file in place and leaves nothing else behind.
    setPlain (processor, "filterCutoff", 4321.0f);
    ASSERT_TRUE (manager.savePreset ("My Pad", "Ambient"));
    // Still one entry in the folder: the second save overwrote the same file and left nothing
    // beside it.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
    setPlain (processor, "filterCutoff", 100.0f);
    ASSERT_TRUE (manager.loadPreset ("My Pad", false));
    EXPECT_NEAR (plain (processor, "filterCutoff"), 4321.0f, 0.01f);
    // The list reads the category from the file, so the new category shows at once.
    EXPECT_EQ (manager.buildFlatList()[12].category, "Ambient");
}

TEST_F (PresetManagerTest, PresetsSayWhetherAMappingIsActive)
{
    const std::vector<int> whiteKeys { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
    // Installs a keyboard mapping before saving, so the preset must record it; the checks below
    // read back the mapping vector, octave degree 7 and the 432 reference.
    ASSERT_TRUE (processor.getTuningEngine().applyKeyboardMapping (12, 21, 108, 60, 69, 432.0, 7, whiteKeys));
    const Fingerprint mapped (processor);
    ASSERT_TRUE (manager.savePreset ("Mapped", "Keys"));

    // A factory preset has no mapping, so loading one removes it; the user preset brings it back whole.
    ASSERT_TRUE (manager.loadPreset ("Glass Bells", true));
    EXPECT_FALSE (processor.getTuningEngine().isKeyboardMappingActive());
    ASSERT_TRUE (manager.loadPreset ("Mapped", false));
    // The fingerprint includes the 128-note frequency table, so the mapping must be restored
    // exactly for it to match.
    EXPECT_TRUE (Fingerprint (processor) == mapped);
    const auto m = processor.getTuningEngine().getKeyboardMapping();
    EXPECT_TRUE (m.active);
    EXPECT_EQ (m.mapping, whiteKeys);
    EXPECT_EQ (m.octaveDegree, 7);
    EXPECT_EQ (m.referenceFrequency, 432.0);

    processor.getTuningEngine().removeKeyboardMapping();
    // This save records that no mapping is active, so loading it after Mapped must remove Mapped's
    // mapping rather than keep it.
    ASSERT_TRUE (manager.savePreset ("Unmapped", "Keys"));
    ASSERT_TRUE (manager.loadPreset ("Mapped", false));
    ASSERT_TRUE (manager.loadPreset ("Unmapped", false));
    EXPECT_FALSE (processor.getTuningEngine().isKeyboardMappingActive());
}

TEST_F (PresetManagerTest, UserPresetWithAFactoryNameIsHidden)
{
    setPlain (processor, "filterCutoff", 1000.0f);
    // The file is written under the factory name even though the list then hides it.
    ASSERT_TRUE (manager.savePreset ("Deep Space", "Ambient"));
    EXPECT_TRUE (folder.getChildFile ("Deep Space.xml").existsAsFile());

    const auto list = manager.buildFlatList();
    // Still twelve entries: the factory entry wins and the user file gets no second entry.
    EXPECT_EQ (list.size(), 12u);
    EXPECT_TRUE (find (list, "Deep Space")->isFactory);

    // The flag chooses the source: true gives the factory cutoff of 3500, false the saved 1000.
    ASSERT_TRUE (manager.loadPreset ("Deep Space", true));
    EXPECT_NEAR (plain (processor, "filterCutoff"), 3500.0f, 0.01f);
    ASSERT_TRUE (manager.loadPreset ("Deep Space", false));
    EXPECT_NEAR (plain (processor, "filterCutoff"), 1000.0f, 0.01f);
}

TEST_F (PresetManagerTest, ListSkipsForeignAndBrokenFilesButAForeignRootStillLoads)
{
    // Every file below shares this body setting filterCutoff to 777, so whichever file loads shows
    // in that one value.
    const juce::String state = "<Parameters><PARAM id=\"filterCutoff\" value=\"777.0\"/></Parameters>";
    // The root element is not the preset tag, so the file is left out of the list, yet it still
    // loads below.
    writeFile (folder.getChildFile ("Foreign.xml"), "<Other name=\"Foreign\">" + state + "</Other>");
    // Unclosed tags, so it does not parse and is neither listed nor loadable.
    writeFile (folder.getChildFile ("Broken.xml"), "<TessalinePreset name=\"Broken\"><Parameters>");
    // Proper root but no Parameters child: listed under its name, yet loading it fails.
    writeFile (folder.getChildFile ("Empty.xml"), presetDocument ("name=\"Empty\"", ""));
    // No attributes: listed by its file name, with the default category User.
    writeFile (folder.getChildFile ("Bare.xml"), presetDocument ("", state));
    // Right content but a .txt extension, so it is ignored.
    writeFile (folder.getChildFile ("Notes.txt"), presetDocument ("name=\"Notes\"", state));
    // Listed under its name attribute, but loading goes by file name, so loading Listed As fails.
    writeFile (folder.getChildFile ("Other name.xml"), presetDocument ("name=\"Listed As\" category=\"Drones\"", state));
    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory());
    // One folder down; the scan does not descend, so Nested never appears.
    writeFile (folder.getChildFile ("Sub/Nested.xml"), presetDocument ("name=\"Nested\"", state));
    // A folder whose name ends in .xml is neither listed nor loadable.
    ASSERT_TRUE (folder.getChildFile ("Dir.xml").createDirectory());

    const auto list = manager.buildFlatList();
    auto user = names (list);
    // Drops the twelve factory names; sorting makes the check independent of the order the
    // directory scan returns.
    user.removeRange (0, 12);
    user.sort (false);
    EXPECT_EQ (user.joinIntoString ("|"), "Bare|Empty|Listed As");
    EXPECT_EQ (find (list, "Bare")->category, "User");
    EXPECT_EQ (find (list, "Listed As")->category, "Drones");

    const Fingerprint before (processor);
    // Each name fails for one of the reasons above, and Missing has no file at all; every failure
    // must leave the state and the current name untouched.
    for (const char* name : { "Broken", "Empty", "Missing", "Dir", "Notes", "Listed As", "Nested" })
    {
        EXPECT_FALSE (manager.loadPreset (name, false)) << name;
        EXPECT_TRUE (Fingerprint (processor) == before) << name;
        EXPECT_EQ (manager.getCurrentPresetName(), "Init");
    }

    // Loading finds the file by name and reads its Parameters child whatever the root tag is, so
    // Foreign loads though it is not listed.
    ASSERT_TRUE (manager.loadPreset ("Foreign", false));
    EXPECT_NEAR (plain (processor, "filterCutoff"), 777.0f, 0.01f);
    EXPECT_EQ (manager.getCurrentPresetName(), "Foreign");
}

TEST_F (PresetManagerTest, RenameMovesTheFileAndRefusesExistingNames)
{
    ASSERT_TRUE (manager.savePreset ("A", "Drones"));
    ASSERT_TRUE (manager.savePreset ("B", "Ambient"));
    ASSERT_TRUE (manager.loadPreset ("A", false));
    // Taken after A is loaded, so the refused renames below can be shown to change no file and not
    // the current name.
    const auto before = snapshot (folder);

    // Refused, in order: the target exists, the same name, no such file, and a factory name with
    // no user file.
    EXPECT_FALSE (manager.renamePreset ("A", "B"));
    EXPECT_FALSE (manager.renamePreset ("A", "A"));
    EXPECT_FALSE (manager.renamePreset ("Missing", "C"));
    EXPECT_FALSE (manager.renamePreset ("Deep Space", "C"));
    EXPECT_EQ (snapshot (folder), before);
    EXPECT_EQ (manager.getCurrentPresetName(), "A");

    const auto oldXml = juce::parseXML (folder.getChildFile ("A.xml"));
    // A successful rename rewrites the name attribute but keeps category, version, date and the
    // Parameters content exactly.
    ASSERT_TRUE (manager.renamePreset ("A", "C"));
    EXPECT_FALSE (folder.getChildFile ("A.xml").exists());
    const auto newXml = juce::parseXML (folder.getChildFile ("C.xml"));
    ASSERT_NE (newXml, nullptr);
    EXPECT_EQ (newXml->getStringAttribute ("name"), "C");
    for (const char* attribute : { "category", "version", "date" })
        EXPECT_EQ (newXml->getStringAttribute (attribute), oldXml->getStringAttribute (attribute));
    EXPECT_TRUE (newXml->getFirstChildElement()->isEquivalentTo (oldXml->getFirstChildElement(), false));
    // The renamed preset was current, so the current name follows it to C.
    EXPECT_EQ (manager.getCurrentPresetName(), "C");
    // Two files remain, C and B; nothing named A is left.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);

    // Renaming a preset that is not current leaves the current name alone.
    ASSERT_TRUE (manager.renamePreset ("B", "D"));
    EXPECT_EQ (manager.getCurrentPresetName(), "C");
}

TEST_F (PresetManagerTest, DeletingTheCurrentPresetAndSteppingFromThere)
{
    ASSERT_TRUE (manager.savePreset ("Zed", "Drones"));
    ASSERT_TRUE (manager.savePreset ("Mine", "Drones"));
    // Factory presets and names with no file cannot be deleted.
    EXPECT_FALSE (manager.deletePreset ("Deep Space"));
    EXPECT_FALSE (manager.deletePreset ("Missing"));
    ASSERT_TRUE (manager.deletePreset ("Mine"));
    EXPECT_FALSE (folder.getChildFile ("Mine.xml").exists());
    // Deleting the current preset leaves no current name.
    EXPECT_EQ (manager.getCurrentPresetName(), "");
    EXPECT_FALSE (manager.deletePreset ("Mine"));

    // From an empty name, next lands on the entry after Init and previous from there on Init, so a
    // name not in the list counts as position 0; previous from Init wraps to the last entry, Zed,
    // and next from Zed wraps to Init.
    EXPECT_EQ (manager.loadNextPreset(), juce::String ("Deep Space"));
    EXPECT_EQ (manager.loadPrevPreset(), juce::String ("Init"));
    EXPECT_EQ (manager.loadPrevPreset(), juce::String ("Zed"));
    EXPECT_EQ (manager.loadNextPreset(), juce::String ("Init"));

    // Deleting a preset that is not current keeps the name.
    ASSERT_TRUE (manager.savePreset ("Other", "Drones"));
    ASSERT_TRUE (manager.loadPreset ("Zed", false));
    ASSERT_TRUE (manager.deletePreset ("Other"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Zed");

    ASSERT_TRUE (manager.deletePreset ("Zed"));
    // Zed and Other are both gone, so the list is the factory table alone and previous from
    // position 0 wraps to its last entry.
    EXPECT_EQ (manager.loadPrevPreset(), juce::String ("Whisper Texture"));
}

TEST_F (PresetManagerTest, NextFailsWithoutValueWhenTheEntryCannotLoad)
{
    // Listed under its attribute's name, but no file carries that name.
    writeFile (folder.getChildFile ("File Name.xml"), presetDocument ("name=\"Attribute Name\"", "<Parameters/>"));
    // Whisper Texture is the last factory entry, so next moves to the single user entry, Attribute
    // Name.
    ASSERT_TRUE (manager.loadPreset ("Whisper Texture", true));
    // No file is named Attribute Name, so the step fails, returns no name, and leaves the current
    // preset where it was.
    EXPECT_EQ (manager.loadNextPreset(), std::nullopt);
    EXPECT_EQ (manager.getCurrentPresetName(), "Whisper Texture");
}

TEST_F (PresetManagerTest, NamesThatCouldLeaveTheFolderAreRefusedAndTouchNothing)
{
    ASSERT_TRUE (manager.savePreset ("Keep", "Drones"));
    // Plants the file that ../x would reach from the preset folder, so a save, load or delete that
    // escaped the folder would change the snapshot.
    writeFile (root.getChildFile ("Brenvale/x.xml"), presetDocument ("name=\"x\"", "<Parameters/>"));
    ASSERT_TRUE (manager.loadPreset ("Deep Space", true));
    // Covers the whole scratch root, not just the preset folder, so writes outside it are caught
    // too.
    const auto files = snapshot (root);
    const Fingerprint state (processor);

    juce::String control ("ctl");
    control += juce::juce_wchar (0x01);
    // Refused: empty or blank names, path separators of either kind, an absolute path, the . and
    // .. entries, control characters such as tab, newline, 0x01 and DEL, and a 252-character name,
    // one more than the longest accepted below.
    const juce::String rejected[] = { "", "   ", "../x", "a/b", "a\\b", "/tmp/x", "..", ".", "tab\there", "line\nbreak",
                                      control, juce::String ("del") + juce::juce_wchar (0x7f), juce::String::repeatedString ("x", 252) };
    for (const auto& name : rejected)
    {
        SCOPED_TRACE (name.quoted().toStdString());
        EXPECT_FALSE (PresetManager::isValidPresetName (name));
        // An invalid name maps to a default File, so callers cannot build a path from it.
        EXPECT_EQ (manager.getPresetFile (name), juce::File());
        EXPECT_FALSE (manager.savePreset (name, "Drones"));
        EXPECT_FALSE (manager.loadPreset (name, false));
        EXPECT_FALSE (manager.deletePreset (name));
        // Rename is checked both ways: an invalid target and an invalid source.
        EXPECT_FALSE (manager.renamePreset ("Keep", name));
        EXPECT_FALSE (manager.renamePreset (name, "Fresh"));
        EXPECT_EQ (snapshot (root), files);
        EXPECT_TRUE (Fingerprint (processor) == state);
        EXPECT_EQ (manager.getCurrentPresetName(), "Deep Space");
    }
}

TEST_F (PresetManagerTest, UnusualNamesWork)
{
    // Accepted despite awkward characters: quotes, non-ASCII letters, a leading tilde or dot, a
    // name of only dots, surrounding spaces, punctuation reserved on Windows, and 251 characters,
    // the longest these tests accept.
    const juce::String accepted[] = { "Pad \"Q\" 'single'", juce::String::fromUTF8 ("Br\xc3\xbcmmer \xc3\xa9t\xc3\xa9"),
                                      "~home", ".hidden", "...", " padded ", "semi;colon: star*?",
                                      juce::String::repeatedString ("x", 251) };
    for (const auto& name : accepted)
    {
        SCOPED_TRACE (name.quoted().toStdString());
        ASSERT_TRUE (PresetManager::isValidPresetName (name));
        // The name stays a single file name: its file sits directly in the preset folder.
        EXPECT_EQ (manager.getPresetFile (name).getParentDirectory(), folder);
        ASSERT_TRUE (manager.savePreset (name, "Ambient"));
        EXPECT_TRUE (manager.getPresetFile (name).existsAsFile());
        EXPECT_NE (find (manager.buildFlatList(), name), nullptr);
        EXPECT_TRUE (manager.loadPreset (name, false));
        EXPECT_TRUE (manager.renamePreset (name, "Renamed"));
        EXPECT_TRUE (manager.renamePreset ("Renamed", name));
        // Each name goes through save, load, rename away and back, and delete, and must leave the
        // folder empty for the next name.
        EXPECT_TRUE (manager.deletePreset (name));
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST_F (PresetManagerTest, FailedWritesAnswerFalseAndKeepWhatWasThere)
{
    // A folder in the way of the file.
    ASSERT_TRUE (folder.getChildFile ("Dir.xml").createDirectory());
    writeFile (folder.getChildFile ("Dir.xml/inside.txt"), "kept");
    ASSERT_TRUE (manager.savePreset ("Keep", "Drones"));
    const auto files = snapshot (root);
    EXPECT_FALSE (manager.savePreset ("Dir", "Drones"));
    EXPECT_FALSE (manager.renamePreset ("Keep", "Dir"));
    EXPECT_EQ (snapshot (root), files);
    // Neither failure changes the current name set by the last good save.
    EXPECT_EQ (manager.getCurrentPresetName(), "Keep");

    // A folder removed behind the manager's back comes back with the next save.
    ASSERT_TRUE (folder.deleteRecursively());
    // Saving recreates the missing folder, so a deleted folder does not break later saves.
    EXPECT_TRUE (manager.savePreset ("Back", "Drones"));
    EXPECT_TRUE (folder.getChildFile ("Back.xml").existsAsFile());

    // A preset folder that cannot exist: a plain file sits where it would be.
    const auto blocker = root.getChildFile ("blocker");
    writeFile (blocker, "not a folder");
    // A second manager on the same processor, whose folder would have to be created beneath a
    // plain file.
    PresetManager stuck (processor, blocker.getChildFile ("presets"));
    EXPECT_FALSE (stuck.savePreset ("Any", "Drones"));
    // The failed save sets no current name and does not stop the factory list from being built.
    EXPECT_EQ (stuck.getCurrentPresetName(), "Init");
    EXPECT_EQ (stuck.buildFlatList().size(), 12u);
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

TEST_F (PresetManagerTest, AnyNameAFileCarriesGivesValidJson)
{
    // Holds a quote, a backslash, a newline, a tab, control character 0x01 and an accented letter;
    // XmlElement escapes them in the file, but none is safe in JSON as it stands.
    juce::String awkward ("Odd \"quoted\" back\\slash\nline\ttab");
    awkward += juce::juce_wchar (0x01);
    awkward += juce::String::fromUTF8 (" \xc3\xa9");
    juce::XmlElement preset ("TessalinePreset");
    preset.setAttribute ("name", awkward);
    preset.setAttribute ("category", "Cat\"egory\\");
    preset.createNewChildElement ("Parameters");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (preset.writeTo (folder.getChildFile ("Odd.xml")));
    ASSERT_NE (find (manager.buildFlatList(), awkward), nullptr);

    const auto json = manager.getPresetListJSON();
    // Each awkward character appears as its JSON escape: backslash-quote, double backslash,
    // backslash-n, backslash-t and backslash-u0001.
    EXPECT_TRUE (json.contains ("Odd \\\"quoted\\\" back\\\\slash\\nline\\ttab\\u0001"));
    juce::var parsed;
    // Parsing back must give the original name and category unchanged, with isFactory as 0.
    ASSERT_TRUE (juce::JSON::parse (json, parsed).wasOk()) << json;
    ASSERT_EQ (parsed.size(), 13);
    EXPECT_EQ (parsed[12]["name"].toString(), awkward);
    EXPECT_EQ (parsed[12]["category"].toString(), "Cat\"egory\\");
    EXPECT_EQ ((int) parsed[12]["isFactory"], 0);
}

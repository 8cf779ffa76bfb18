// The factory presets the build wrote: exactly the presets of the table, each loading in a fresh instance with
// every value the tool set and every other one at its default, and named by their folders once restored.
#include "FactoryPresets.h"
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using vq::jp::orvane3::factoryPresets;
using vq::jp::orvane3::OrvaneAudioProcessor;
using namespace vq::test;

namespace {

// Every test reads the presets from this folder, whose path the build passes in as
// ORVANE3_FACTORY_PRESET_BUILD_DIR.
const juce::File builtFolder(ORVANE3_FACTORY_PRESET_BUILD_DIR);

} // namespace

TEST(FactoryPresets, TheBuildWroteExactlyThePresetsOfTheTable)
{
    const auto& presets = factoryPresets();
    // Requiring at least five entries keeps an empty table, matched by an empty folder, from
    // passing the comparison below.
    ASSERT_GE(presets.size(), 5u);
    juce::StringArray expected, written;
    for (const auto& preset : presets)
    {
        // Table paths are relative to the built folder and have no extension, so an entry
        // "Sub/Name" is expected as the file "Sub/Name.vqp".
        expected.add(preset.path + ".vqp");
        // A restore overwrites same-named files: a factory "Default Setting" would replace the user's own.
        EXPECT_NE(juce::File(preset.path).getFileName(), "Default Setting");
    }
    // The search is recursive, and the paths are relative to the built folder, so files in
    // sub-folders compare against the table paths.
    for (const auto& file : builtFolder.findChildFiles(juce::File::findFiles, true))
        written.add(file.getRelativePathFrom(builtFolder));
    // Sorting both lists makes the check independent of table order and listing order; an extra
    // file or a missing one still makes the lists differ.
    expected.sort(false);
    written.sort(false);
    EXPECT_EQ(written, expected);
}

TEST(FactoryPresets, EveryPresetLoadsInAFreshInstanceWithTheValuesTheToolSet)
{
    ScopedHome home;
    // Under the fresh home no default preset exists, so this instance holds the true default of
    // every "Data" property.
    OrvaneAudioProcessor defaults;
    for (const auto& preset : factoryPresets())
    {
        OrvaneAudioProcessor fresh;
        ASSERT_TRUE(fresh.loadPresetFile(builtFolder.getChildFile(preset.path + ".vqp").getFullPathName()))
            << preset.path;

        // Parameters that the preset does not list are expected at their default, which is
        // converted from the normalised range to the plain value.
        std::map<juce::String, float> set(preset.parameters.begin(), preset.parameters.end());
        for (auto* p : fresh.getParameters())
        {
            auto* ranged = static_cast<juce::RangedAudioParameter*>(p);
            const auto it = set.find(ranged->paramID);
            const auto expected = it != set.end() ? it->second : ranged->convertFrom0to1(ranged->getDefaultValue());
            // The tolerance scales with the value: an expected -40 allows 0.004, while values of
            // magnitude below 1 allow 1e-4.
            EXPECT_NEAR(valueOf(fresh, ranged->paramID), expected, 1.0e-4f * std::max(1.0f, std::abs(expected)))
                << preset.path << ": " << ranged->paramID;
        }

        std::map<juce::String, juce::var> data;
        for (const auto& [property, value] : preset.data)
            data[property.toString()] = value;
        // Only properties that a default instance has are checked, and both sides are compared as
        // text, so numbers stored as different var types still match.
        for (int i = 0; i < defaults.dataTree.getNumProperties(); ++i)
        {
            const auto name = defaults.dataTree.getPropertyName(i);
            const auto it = data.find(name.toString());
            const auto expected = it != data.end() ? it->second : defaults.dataTree[name];
            EXPECT_EQ(fresh.dataTree[name].toString(), expected.toString()) << preset.path << ": " << name.toString();
        }
    }
}

TEST(FactoryPresets, RestoredIntoThePresetFolderTheyAreNamedByTheirFolders)
{
    ScopedHome home;
    OrvaneAudioProcessor processor;
    // The restore copies the built folder into the preset folder under the fresh home, so the
    // loads below read copies, not the build output.
    processor.setFactoryPresetFolder(builtFolder);
    processor.restoreFactoryPresets();
    for (const auto& preset : factoryPresets())
    {
        const auto file = juce::File(processor.getPresetFolder()).getChildFile(preset.path + ".vqp");
        ASSERT_TRUE(processor.loadPresetFile(file.getFullPathName())) << preset.path;
        // The name is the path below the preset folder without ".vqp", including any sub-folders,
        // and a fresh load leaves the modified mark clear.
        EXPECT_EQ(processor.presetCurrent.get(), preset.path);
        EXPECT_FALSE(processor.modified);
    }
}

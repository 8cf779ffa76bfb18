/*
 * Writes the files the LV2 host scripts run with, each from a state the plug-in produced itself.
 * distinctValues moves every own parameter of a fresh LV2 instance to a position of its own and
 * runs a block so the plug-in takes the values up. writeExpected turns such a state into one line
 * per parameter. writeJalvFiles and writeOfflineMasterPreset store the states as a preset file, a
 * state folder or a preset bundle.
 */
#include "HostTestFiles.h"

#include "LoadedPlugin.h"
#include "Lv2Bundles.h"
#include "PluginState.h"

namespace vq::test {
namespace {

/** The state string of an instance whose parameters all sit at values of their own (minima below maxima). */
juce::String distinctValues(int set)
{
    auto instance = loadPlugin(Format::lv2);
    if (instance == nullptr)
        return {};
    const auto parameters = ownParameters(*instance);
    for (int i = 0; i < parameters.size(); ++i)
    {
        // The spread lies in 0 to 112/113. For i = 0 and set 1 it is 11/113 ≈ 0.097, so a " Min"
        // parameter goes to about 0.089 and a " Max" parameter to about 0.589.
        const auto spread = static_cast<float>((i * 37 + set * 11) % 113) / 113.0f;
        const auto name = parameters[i]->getName(100);
        // Min positions stay within 0.05 to 0.45 and Max positions within 0.55 to 0.95, so every
        // minimum sits below its maximum.
        const auto position = name.endsWith(" Min")   ? 0.05f + 0.4f * spread
                              : name.endsWith(" Max") ? 0.55f + 0.4f * spread
                                                      : 0.05f + 0.9f * spread;
        parameters[i]->setValueNotifyingHost(position);
    }
    runOneBlock(*instance); // the plug-in hears of them in its processing call
    return lv2StateString(*instance);
}

/** The property URI the LV2 gives a parameter ID: JUCE's URL escaping, '%' made '_'. */
juce::String propertyUri(const juce::String& id)
{
    return juce::String(ORVANE3_LV2_URI) + ":" + juce::URL::addEscapeChars(id, true).replaceCharacter('%', '_');
}

bool writeExpected(const juce::File& file, const juce::String& stateString)
{
    const auto tree = treeOfLv2StateString(stateString);
    juce::String lines;
    int count = 0;
    for (const auto& child : tree)
        if (child.hasType("PARAM"))
        {
            const auto value = static_cast<double>(child.getProperty("value"));
            lines << propertyUri(child.getProperty("id").toString()) << " " << juce::String(value, 6) << " "
                  << juce::String(1e-4 + 1e-4 * std::abs(value), 6) << "\n";
            ++count;
        }
    // Fails unless exactly 113 PARAM children were written.
    return count == 113 && file.replaceWithText(lines, false, false, "\n");
}

} // namespace

bool writeJalvFiles(const juce::File& folder)
{
    const auto atLoad = distinctValues(1);
    const auto state = distinctValues(2);
    const auto preset = folder.getChildFile("home/.local/share/Vorquell Audio/Orvane3/Default Setting.vqp");
    if (atLoad.isEmpty() || state.isEmpty() || !preset.getParentDirectory().createDirectory())
        return false;
    juce::FileOutputStream stream(preset);
    if (!stream.openedOk())
        return false;
    // The preset file holds the binary ValueTree of the first set, and the state folder gets the
    // second.
    treeOfLv2StateString(atLoad).writeToStream(stream);
    // These are evaluated left to right and stop at the first failure, so no later file is written
    // once one write fails.
    return stream.getStatus().wasOk() && writeExpected(folder.getChildFile("expected-load.txt"), atLoad) &&
           writeStateFolder(folder.getChildFile("state"), state) &&
           writeExpected(folder.getChildFile("expected-state.txt"), state);
}

void makeOfflineMaster(juce::ValueTree& tree)
{
    makeRendererNeutral(tree);
    tree.getChildWithName("Data").setProperty("offline_render_master_Q", true, nullptr);
}

bool writeOfflineMasterPreset(const juce::File& bundle)
{
    auto instance = loadPlugin(Format::lv2);
    return instance != nullptr && editPluginState(*instance, Format::lv2, makeOfflineMaster) &&
           writePresetBundle(bundle, "urn:orvane3test:offlinemaster", offlinePresetLabel, lv2StateString(*instance));
}

} // namespace vq::test

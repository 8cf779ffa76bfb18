/*
 * Writes Turtle files that carry a plug-in state string as an LV2 preset. The preset is either a
 * labelled bundle for hosts' preset lists or a state folder for jalv. Both go through preset(),
 * which adds the shared prefixes, the subject and lv2:appliesTo.
 */
#include "Lv2Bundles.h"

namespace vq::test {
namespace {

const char* prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

/** Writes a text file with Unix line ends (JUCE's default is CR LF). */
bool writeText(const juce::File& file, const juce::String& text)
{
    return file.replaceWithText(text, false, false, "\n");
}

juce::String stateOf(const juce::String& stateString)
{
    // The state string is placed verbatim between quotes as the plug-in's StateString property.
    return "\tstate:state [\n\t\t<" + juce::String(ORVANE3_LV2_URI) + ":StateString> \"" + stateString + "\"\n\t] .\n";
}

/** A preset of the plug-in described in Turtle: its subject, and what follows "lv2:appliesTo". */
juce::String preset(const juce::String& subject, const juce::String& rest)
{
    return juce::String(prefixes) + "<" + subject + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + ORVANE3_LV2_URI +
           "> ;\n" + rest;
}

} // namespace

bool writePresetBundle(const juce::File& bundle, const juce::String& presetUri, const juce::String& label,
                       const juce::String& stateString)
{
    // The manifest names the preset and points to preset.ttl, which holds the label and the state.
    return bundle.createDirectory() &&
           writeText(bundle.getChildFile("manifest.ttl"), preset(presetUri, "\trdfs:seeAlso <preset.ttl> .\n")) &&
           writeText(bundle.getChildFile("preset.ttl"),
                     preset(presetUri, "\trdfs:label \"" + label + "\" ;\n" + stateOf(stateString)));
}

bool writeStateFolder(const juce::File& folder, const juce::String& stateString)
{
    // The manifest's subject is the relative state.ttl, and state.ttl uses the empty subject <>,
    // which names that same document.
    return folder.createDirectory() &&
           writeText(folder.getChildFile("manifest.ttl"), preset("state.ttl", "\trdfs:seeAlso <state.ttl> .\n")) &&
           writeText(folder.getChildFile("state.ttl"), preset("", stateOf(stateString)));
}

} // namespace vq::test

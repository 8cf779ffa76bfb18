// What hosts show of the plug-in before it runs: the maker (LV2 maintainer, VST3 factory info) as the
// project configures it, a labelled LV2 preset, no LV2 host feature required, LV2 parameter symbols without
// escapes while the property IRIs that sessions keep stay as they were, and the true parameter values at load.
#include "LoadedPlugin.h"
#include "PluginState.h"
#include "Program.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>
#include <set>

using vq::test::Format;

namespace {

juce::String lv2info()
{
    const auto program = vq::test::findProgram("lv2info");
    EXPECT_TRUE(program.isNotEmpty()) << "lv2info (Debian package lilv-utils) is not installed";
    const auto run = vq::test::runProgram({program, ORVANE3_LV2_URI},
                                          {{"LV2_PATH", juce::File(ORVANE3_LV2_FOLDER).getFullPathName()}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
}

/** The value lv2info prints after "Field:" (the first line of it). */
juce::String field(const juce::String& info, const juce::String& name)
{
    for (const auto& line : juce::StringArray::fromLines(info))
        if (line.trim().startsWith(name + ":"))
            return line.fromFirstOccurrenceOf(":", false, false).trim();
    return "(none)";
}

} // namespace

TEST(Lv2Metadata, TheMakerAPresetLabelAndNoRequiredFeature)
{
    const auto info = lv2info();
    EXPECT_EQ(field(info, "Author"), "Vorquell");
    EXPECT_EQ(field(info, "Author Email"), juce::String("mailto:") + ORVANE3_COMPANY_EMAIL);
    EXPECT_EQ(field(info, "Author Homepage"), juce::String(ORVANE3_COMPANY_WEBSITE));
    EXPECT_FALSE(info.contains("Required Features")) << info;
    // The preset's label follows "Presets:" (on the same line, or the next when there are several).
    const auto presets =
        info.fromFirstOccurrenceOf("Presets:", false, false).upToFirstOccurrenceOf("Port 0:", false, false);
    EXPECT_EQ(presets.trim(), "Orvane3") << info;
}

TEST(Lv2Metadata, ParameterSymbolsWithoutEscapesAndTheIrisSessionsKeep)
{
    const auto dsp = juce::File(ORVANE3_LV2_FOLDER).getChildFile("Orvane3.lv2/dsp.ttl").loadFileAsString();
    std::map<juce::String, juce::String> symbolOfIri;
    juce::String iri; // of the parameter being read
    for (const auto& line : juce::StringArray::fromLines(dsp))
    {
        if (line.startsWith("plug:"))
            iri = line.fromFirstOccurrenceOf("plug:", false, false).trim();
        else if (line.trim().startsWith("a ") && line.trim() != "a lv2:Parameter ;")
            iri.clear(); // port groups have symbols too
        else if (line.trim().startsWith("lv2:symbol") && iri.isNotEmpty())
            symbolOfIri[iri] = line.fromFirstOccurrenceOf("\"", false, false).upToLastOccurrenceOf("\"", false, false);
        else if (line.trim().isEmpty())
            iri.clear();
    }
    ASSERT_EQ(symbolOfIri.size(), 113u);

    // Hosts keep the IRIs in their sessions (automation, values): they never change.
    const std::pair<const char*, const char*> kept[] = {{"InputGain", "InputGain"},
                                                        {"LR_20LF_20Volume", "LR_LF_Volume"},
                                                        {"C_20HMF_20Attack_20Min", "C_HMF_Attack_Min"},
                                                        {"S_20HF_20Release_20Max", "S_HF_Release_Max"},
                                                        {"Global_20Band_20Trim", "Global_Band_Trim"},
                                                        {"Auto_20Gain", "Auto_Gain"}};
    for (const auto& [keptIri, symbol] : kept)
        EXPECT_EQ(symbolOfIri[keptIri], symbol) << keptIri;

    std::set<juce::String> symbols;
    for (const auto& [parameterIri, symbol] : symbolOfIri)
    {
        EXPECT_TRUE(symbol.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") &&
                    !juce::CharacterFunctions::isDigit(symbol[0]))
            << symbol;
        EXPECT_FALSE(symbol.contains("_20")) << symbol;
        EXPECT_EQ(symbol.replace("_", ""), parameterIri.replace("_20", "").replace("_", "")) << parameterIri;
        symbols.insert(symbol);
    }
    EXPECT_EQ(symbols.size(), 113u) << "symbols are not unique";
}

TEST(Lv2Parameters, AHostReadsTheTrueValuesAtLoad)
{
    // A default preset with values other than the parameters' defaults, as a user saves one: every new
    // instance loads it as it is made, before the host hears from it.
    auto maker = vq::test::loadPlugin(Format::lv2);
    ASSERT_NE(maker, nullptr);
    const std::pair<const char*, float> values[] = {
        {"Weighting", 20.0f}, {"Auto Gain", 0.0f}, {"LR LF Volume", -6.0f}, {"S HF Ratio", 8.0f}};
    ASSERT_TRUE(vq::test::editPluginState(*maker, Format::lv2, [&](juce::ValueTree& tree) {
        for (const auto& [id, value] : values)
            vq::test::setParameterInTree(tree, id, value);
    }));
    const auto tree = vq::test::treeOfLv2StateString(vq::test::lv2StateString(*maker));
    ASSERT_TRUE(tree.isValid());
    const auto preset = juce::File("~/.local/share/Vorquell Audio/Orvane3/Default Setting.vqp");
    ASSERT_TRUE(preset.getParentDirectory().createDirectory());
    {
        juce::FileOutputStream stream(preset);
        ASSERT_TRUE(stream.openedOk());
        stream.setPosition(0);
        stream.truncate();
        tree.writeToStream(stream);
    }

    auto instance = vq::test::loadPlugin(Format::lv2);
    preset.deleteFile();
    ASSERT_NE(instance, nullptr);
    vq::test::runOneBlock(*instance);
    for (const auto& [id, value] : values)
    {
        auto* parameter = vq::test::findParameter(*instance, id); // these names are their IDs
        ASSERT_NE(parameter, nullptr) << id;
        EXPECT_NEAR(parameter->getCurrentValueAsText().getFloatValue(), value, 1e-3) << id;
    }
}

TEST(Vst3Metadata, FactoryInfoNamesTheMaker)
{
    const auto binary = juce::File(ORVANE3_VST3_BUNDLE).getChildFile("Contents/x86_64-linux/Orvane3.so");
    void* library = dlopen(binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "ModuleEntry"));
    const auto exit = reinterpret_cast<Exit>(dlsym(library, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactory>(dlsym(library, "GetPluginFactory"));
    ASSERT_TRUE(entry != nullptr && exit != nullptr && getFactory != nullptr);
    ASSERT_TRUE(entry(library));
    auto* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    Steinberg::PFactoryInfo info{};
    EXPECT_EQ(factory->getFactoryInfo(&info), Steinberg::kResultOk);
    factory->release();
    exit();
    dlclose(library);
    EXPECT_STREQ(info.vendor, "Vorquell");
    EXPECT_STREQ(info.url, ORVANE3_COMPANY_WEBSITE);
    EXPECT_STREQ(info.email, ORVANE3_COMPANY_EMAIL);
    EXPECT_STRNE(info.url, "");
    EXPECT_STRNE(info.email, "");
}

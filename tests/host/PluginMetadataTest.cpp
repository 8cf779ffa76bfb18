// What hosts show of the plug-in before it runs: the maker (LV2 maintainer, VST3 factory info) as the
// project configures it, a labelled LV2 preset, named VST3 programs, no LV2 host feature required, LV2
// parameter symbols without escapes while the property IRIs that sessions keep stay as they were, and the
// true parameter values at load.
#include "LoadedPlugin.h"
#include "PluginState.h"
#include "Program.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cstring>
#include <dlfcn.h>
#include <set>

using vq::test::Format;

namespace {

juce::String lv2info()
{
    const auto program = vq::test::findProgram("lv2info");
    EXPECT_TRUE(program.isNotEmpty()) << "lv2info (Debian package lilv-utils) is not installed";
    // lilv names plug-in classes after lv2core's bundle (Debian's lv2-dev): lv2info sees that one as well, and
    // no other.
    const auto vocabularies = juce::File("~/lv2info-vocabularies"); // in this run's own HOME
    const auto core = vocabularies.getChildFile("core.lv2");
    EXPECT_TRUE(vocabularies.createDirectory());
    EXPECT_TRUE(core.exists() || juce::File("/usr/lib/lv2/core.lv2").createSymbolicLink(core, false));
    const auto run = vq::test::runProgram(
        {program, ORVANE3_LV2_URI},
        {{"LV2_PATH", juce::File(ORVANE3_LV2_FOLDER).getFullPathName() + ":" + vocabularies.getFullPathName()}});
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

/** The built VST3's module, opened as a host opens it (entry point called), and its factory. */
class Vst3Module
{
public:
    Vst3Module()
    {
        const auto binary = juce::File(ORVANE3_VST3_BUNDLE).getChildFile("Contents/x86_64-linux/Orvane3.so");
        library = dlopen(binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = dlerror();
            return;
        }
        using Entry = bool (*)(void*);
        using GetFactory = Steinberg::IPluginFactory* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(library, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetFactory>(dlsym(library, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || !entry(library))
            error = "no VST3 entry points";
        else if (factory = Steinberg::owned(getFactory()); factory == nullptr)
            error = "no factory";
    }

    ~Vst3Module()
    {
        if (library == nullptr)
            return;
        factory = nullptr;
        if (const auto exit = reinterpret_cast<bool (*)()>(dlsym(library, "ModuleExit")))
            exit();
        dlclose(library);
    }

    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    /** A new instance of the factory's first class in that category, asked for interface T; null if none. */
    template <typename T>
    Steinberg::IPtr<T> create(const char* category) const
    {
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info{};
            if (factory->getClassInfo(i, &info) == Steinberg::kResultOk && std::strcmp(info.category, category) == 0)
                return createClass<T>(info.cid);
        }
        return nullptr;
    }

    template <typename T>
    Steinberg::IPtr<T> createClass(const Steinberg::TUID classId) const
    {
        T* object = nullptr;
        return factory->createInstance(classId, T::iid, reinterpret_cast<void**>(&object)) == Steinberg::kResultOk
                   ? Steinberg::owned(object)
                   : nullptr;
    }

    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
    juce::String error;

private:
    void* library = nullptr;
};

template <typename T>
Steinberg::IPtr<T> queryInterface(Steinberg::FUnknown& object)
{
    T* result = nullptr;
    return object.queryInterface(T::iid, reinterpret_cast<void**>(&result)) == Steinberg::kResultOk
               ? Steinberg::owned(result)
               : nullptr;
}

juce::String toString(const Steinberg::Vst::String128 text)
{
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

} // namespace

TEST(Lv2Metadata, TheClassTheMakerAPresetLabelAndNoRequiredFeature)
{
    const auto info = lv2info();
    EXPECT_EQ(field(info, "Class"), "Compressor Plugin"); // lv2core's, a dynamics plug-in
    EXPECT_EQ(field(info, "Author"), "Vorquell");
    EXPECT_EQ(field(info, "Author Email"), juce::String("mailto:") + ORVANE3_COMPANY_EMAIL);
    EXPECT_EQ(field(info, "Author Homepage"), juce::String(ORVANE3_COMPANY_WEBSITE));
    EXPECT_FALSE(info.contains("Required Features")) << info;
    // The preset's label follows "Presets:" (on the same line, or the next when there are several).
    const auto presets =
        info.fromFirstOccurrenceOf("Presets:", false, false).upToFirstOccurrenceOf("Port 0:", false, false);
    EXPECT_EQ(presets.trim(), "Orvane3") << info;
}

// LV2's own Turtle checker (lv2_validate, Debian's lv2-dev) on what the bundle says of itself and
// on a preset as a host saves it: every property defined and labelled, every subject of the type its
// properties describe, every object in range.
TEST(Lv2Metadata, TheBundleAndAHostsSavedPresetPassLv2Validate)
{
    const auto validate = vq::test::findProgram("lv2_validate");
    ASSERT_TRUE(validate.isNotEmpty()) << "lv2_validate (Debian packages lv2-dev and sordi) is not installed";
    juce::StringArray command{validate};
    auto files = juce::File(ORVANE3_LV2_FOLDER)
                     .getChildFile("Orvane3.lv2")
                     .findChildFiles(juce::File::findFiles, false, "*.ttl");
    files.sort();
    ASSERT_EQ(files.size(), 3) << "manifest, dsp and ui";
    for (const auto& file : files)
        command.add(file.getFullPathName());

    // JUCE's LV2 hosting keeps an instance's state as lilv writes it, a preset without prefixes or label: the
    // file a host saves for a user's preset adds both.
    auto instance = vq::test::loadPlugin(Format::lv2);
    ASSERT_NE(instance, nullptr);
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    const auto turtle = state.toString();
    const auto subject = turtle.fromFirstOccurrenceOf("<", true, false).upToFirstOccurrenceOf(">", true, false);
    ASSERT_TRUE(turtle.contains(subject + "\n\ta pset:Preset ;")) << turtle;
    const auto preset = juce::File("~/lv2-validate/saved-preset.ttl"); // in this run's own HOME
    ASSERT_TRUE(preset.getParentDirectory().createDirectory());
    ASSERT_TRUE(preset.replaceWithText("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n" +
                                       turtle + "\n" + subject + " rdfs:label \"Saved by a host\" .\n"));
    command.add(preset.getFullPathName());

    const auto run = vq::test::runProgram(command);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("Found 0 errors")) << run.output;
    for (const auto& line : juce::StringArray::fromLines(run.output))
        EXPECT_FALSE(line.startsWith("error") || line.startsWith("warning")) << line;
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
    Steinberg::PFactoryInfo info{};
    {
        const Vst3Module module;
        ASSERT_NE(module.factory, nullptr) << module.error;
        EXPECT_EQ(module.factory->getFactoryInfo(&info), Steinberg::kResultOk);
    }
    EXPECT_STREQ(info.vendor, "Vorquell");
    EXPECT_STREQ(info.url, ORVANE3_COMPANY_WEBSITE);
    EXPECT_STREQ(info.email, ORVANE3_COMPANY_EMAIL);
    EXPECT_STRNE(info.url, "");
    EXPECT_STRNE(info.email, "");
}

// Hosts list the controller's program lists by name; a program without one shows as a blank entry.
TEST(Vst3Metadata, EveryProgramHasAName)
{
    const Vst3Module module;
    ASSERT_NE(module.factory, nullptr) << module.error;
    const auto component = module.create<Steinberg::Vst::IComponent>(kVstAudioEffectClass);
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(component->initialize(nullptr), Steinberg::kResultOk);
    Steinberg::TUID controllerId{};
    ASSERT_EQ(component->getControllerClassId(controllerId), Steinberg::kResultOk);
    const auto controller = module.createClass<Steinberg::Vst::IEditController>(controllerId);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
    const auto componentPoint = queryInterface<Steinberg::Vst::IConnectionPoint>(*component);
    const auto controllerPoint = queryInterface<Steinberg::Vst::IConnectionPoint>(*controller);
    ASSERT_TRUE(componentPoint != nullptr && controllerPoint != nullptr);
    componentPoint->connect(controllerPoint);
    controllerPoint->connect(componentPoint);

    juce::StringArray names;
    if (const auto units = queryInterface<Steinberg::Vst::IUnitInfo>(*controller))
    {
        for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info{};
            ASSERT_EQ(units->getProgramListInfo(list, info), Steinberg::kResultOk);
            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name{};
                EXPECT_EQ(units->getProgramName(info.id, program, name), Steinberg::kResultOk);
                names.add(toString(name));
            }
        }
    }
    EXPECT_EQ(names, juce::StringArray("Orvane3"));

    controllerPoint->disconnect(componentPoint);
    componentPoint->disconnect(controllerPoint);
    controller->terminate();
    component->terminate();
}

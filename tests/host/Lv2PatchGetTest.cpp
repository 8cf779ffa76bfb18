// The built LV2 asked for its values (patch:Get) through LV2's C interface, as a host asks: its shared object
// loaded on its own, its ports found in its Turtle, the messages forged with LV2's atom forge. A patch:Get
// for the plug-in itself (its URI as subject) or without a subject is answered with a patch:Set of every
// parameter's value, one that names a property with that property's alone; one for another subject (a host
// asks every plug-in it runs, or the same message reaches several) gets no answer from this plug-in.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr uint32_t blockLength = 256;
constexpr int numberOfParameters = 113;

/** A host's URID map: URIs numbered as they are first asked for. */
class UridMap
{
public:
    LV2_URID map(const char* uri) { return urids.emplace(uri, static_cast<LV2_URID>(urids.size() + 1)).first->second; }

    LV2_URID_Map* feature() { return &lv2Map; }

private:
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map lv2Map{this, [](LV2_URID_Map_Handle handle, const char* uri) {
                            return static_cast<UridMap*>(handle)->map(uri);
                        }};
};

/** An atom sequence port's buffer, aligned as atoms are. */
struct SequenceBuffer
{
    std::array<uint64_t, 8192> words{};

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }
    uint32_t capacity() const { return static_cast<uint32_t>(sizeof(words)); }
};

/** The built LV2 as a plain LV2 host runs it: every port connected, activated, run a block at a time. */
class RawLv2Host
{
public:
    RawLv2Host()
    {
        const auto bundle = juce::File(ORVANE3_LV2_FOLDER).getChildFile("Orvane3.lv2");
        library = ::dlopen(bundle.getChildFile("libOrvane3.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<LV2_Descriptor_Function>(::dlsym(library, "lv2_descriptor"));
        for (uint32_t i = 0; entry != nullptr && descriptor == nullptr; ++i)
        {
            const auto* candidate = entry(i);
            if (candidate == nullptr)
                break;
            if (std::string(candidate->URI) == ORVANE3_LV2_URI)
                descriptor = candidate;
        }
        if (descriptor == nullptr || !readPorts(bundle.getChildFile("dsp.ttl").loadFileAsString()))
            return;

        const int32_t length = blockLength;
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(length),
             urids.map(LV2_ATOM__Int), &length},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature mapFeature{LV2_URID__map, urids.feature()};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
        instance = descriptor->instantiate(descriptor, rate, bundle.getFullPathName().toRawUTF8(), features);
        if (instance == nullptr)
            return;

        audio.resize(audioPorts.size(), std::vector<float>(blockLength, 0.0f));
        for (size_t i = 0; i < audioPorts.size(); ++i)
            descriptor->connect_port(instance, audioPorts[i], audio[i].data());
        for (const auto& [port, value] : controlPorts)
            descriptor->connect_port(instance, port, &controls.emplace(port, value).first->second);
        descriptor->connect_port(instance, *inputPort, input.sequence());
        descriptor->connect_port(instance, *outputPort, output.sequence());
        descriptor->activate(instance);
    }

    ~RawLv2Host()
    {
        if (instance != nullptr)
        {
            descriptor->deactivate(instance);
            descriptor->cleanup(instance);
        }
        if (library != nullptr)
            ::dlclose(library);
    }

    RawLv2Host(const RawLv2Host&) = delete;
    RawLv2Host& operator=(const RawLv2Host&) = delete;

    bool isRunning() const { return instance != nullptr; }

    LV2_URID map(const char* uri) { return urids.map(uri); }

    /** What a patch:Get message holds: a subject and a property, each optional. */
    struct Get
    {
        std::optional<LV2_URID> subject;
        std::optional<LV2_URID> property;
    };

    /**
     * Runs one block of silence with the given patch:Get messages in the input sequence and returns the
     * plug-in's answers in its output sequence: each patch:Set's property and value.
     */
    std::map<LV2_URID, float> run(const std::vector<Get>& messages)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, urids.feature());
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(input.words.data()), input.capacity());
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
        for (const auto& message : messages)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_object(&forge, &objectFrame, 0, urids.map(LV2_PATCH__Get));
            if (message.subject.has_value())
            {
                lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__subject));
                lv2_atom_forge_urid(&forge, *message.subject);
            }
            if (message.property.has_value())
            {
                lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
                lv2_atom_forge_urid(&forge, *message.property);
            }
            lv2_atom_forge_pop(&forge, &objectFrame);
        }
        lv2_atom_forge_pop(&forge, &sequenceFrame);

        // As hosts hand over an output sequence: a chunk whose size is the room it offers.
        output.sequence()->atom.type = urids.map(LV2_ATOM__Chunk);
        output.sequence()->atom.size = output.capacity() - static_cast<uint32_t>(sizeof(LV2_Atom));
        descriptor->run(instance, blockLength);

        std::map<LV2_URID, float> answers;
        const auto object = urids.map(LV2_ATOM__Object);
        const auto set = urids.map(LV2_PATCH__Set);
        LV2_ATOM_SEQUENCE_FOREACH(output.sequence(), event)
        {
            if (event->body.type != object)
                continue;
            const auto* body = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (body->body.otype != set)
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(body, urids.map(LV2_PATCH__property), &property, urids.map(LV2_PATCH__value), &value,
                                0);
            if (property != nullptr && value != nullptr && property->type == urids.map(LV2_ATOM__URID) &&
                value->type == urids.map(LV2_ATOM__Float))
                answers[reinterpret_cast<const LV2_Atom_URID*>(property)->body] =
                    reinterpret_cast<const LV2_Atom_Float*>(value)->body;
        }
        return answers;
    }

private:
    /** Finds every port in the plug-in's Turtle: each block opens with its class and gives its index. */
    bool readPorts(const juce::String& turtle)
    {
        auto blocks = juce::StringArray::fromTokens(turtle.replace("\n\t\ta lv2:", "\x01"), "\x01", "");
        blocks.remove(0);
        for (const auto& block : blocks)
        {
            const auto index =
                static_cast<uint32_t>(block.fromFirstOccurrenceOf("lv2:index ", false, false).getIntValue());
            const auto symbol = block.fromFirstOccurrenceOf("lv2:symbol \"", false, false).upToFirstOccurrenceOf("\"", false, false);
            if (block.contains("lv2:AudioPort"))
                audioPorts.push_back(index);
            else if (block.contains("atom:AtomPort"))
                (block.startsWith("InputPort") ? inputPort : outputPort) = index;
            else if (block.contains("lv2:ControlPort"))
                controlPorts[index] = symbol == "enabled" ? 1.0f : 0.0f;
        }
        return !audioPorts.empty() && inputPort.has_value() && outputPort.has_value();
    }

    UridMap urids;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    std::vector<uint32_t> audioPorts;
    std::map<uint32_t, float> controlPorts;
    std::optional<uint32_t> inputPort, outputPort;
    std::vector<std::vector<float>> audio;
    std::map<uint32_t, float> controls;
    SequenceBuffer input, output;
};

} // namespace

TEST(Lv2PatchGet, AnswersForItselfOrNoSubjectAndNotForAnotherSubject)
{
    RawLv2Host host;
    ASSERT_TRUE(host.isRunning()) << "the LV2 did not load: " << ::dlerror();
    // Activated, the plug-in sends every value once: the values every full answer must repeat.
    const auto values = host.run({});
    ASSERT_EQ(values.size(), static_cast<size_t>(numberOfParameters));
    ASSERT_TRUE(host.run({}).empty()) << "the plug-in sends values unasked";

    const auto plugin = host.map(ORVANE3_LV2_URI);
    const auto another = host.map("urn:orvane3-test:another-plugin");
    const auto someParameter = values.begin()->first;
    struct Case
    {
        const char* what;
        RawLv2Host::Get message;
        std::map<LV2_URID, float> expected;
    };
    const Case cases[] = {
        {"another subject", {another, std::nullopt}, {}},
        {"another subject, one of the plug-in's properties", {another, someParameter}, {}},
        {"the plug-in as subject", {plugin, std::nullopt}, values},
        {"no subject", {std::nullopt, std::nullopt}, values},
        {"the plug-in as subject, one property", {plugin, someParameter}, {*values.begin()}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host.run({c.message}), c.expected);
        EXPECT_TRUE(host.run({}).empty()) << "answers repeated in the next block";
    }
}

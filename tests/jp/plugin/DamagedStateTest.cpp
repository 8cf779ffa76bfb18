// Damaged sessions and presets, each shape a fuzz run through a host found crashing, hanging or poisoning the
// plug-in, as the smallest input of that shape: bytes JUCE's reader would read differently from any check made
// before it, a stray byte in a text the plug-in splits, values in children that are no well-formed "PARAM"
// child, and honest trees too wide to install quickly. Each goes through the host's restore and through a
// preset file (the default preset among them, which every new instance loads).
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/StateBytes.h"
#include "fuzz/StateFuzzInput.h"
#include "jp/readers/SafeTreeReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using vq::jp::SafeTreeReader;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::stateProblem;
using vq::test::valueOf;

using vq::test::blobOf;
using vq::test::bytesOf;
using vq::test::restore;

namespace {

/** Writes compressed integers, names and raw bytes of JUCE's value-tree stream format. */
struct Stream
{
    Stream& name(const std::string& raw)
    {
        out.write(raw.data(), raw.size());
        out.writeByte(0);
        return *this;
    }
    Stream& count(int n)
    {
        out.writeCompressedInt(n);
        return *this;
    }
    Stream& bytes(std::initializer_list<int> raw)
    {
        for (auto b : raw)
            out.writeByte(static_cast<char>(b));
        return *this;
    }
    Stream& append(const juce::MemoryBlock& block)
    {
        out << block;
        return *this;
    }
    juce::MemoryBlock block() const { return out.getMemoryBlock(); }

    juce::MemoryOutputStream out;
};

/**
 * A root "Orvane3" whose first property holds an undefined value that declares
 * a size: JUCE's reader skips that size (it has no case for the undefined
 * marker), which brings it to `hidden`, the body of a string property that a
 * check walking the format would step over. JUCE's reader then takes `hidden`
 * as the rest of the root: a second property and the child count onwards.
 */
juce::MemoryBlock hiddenBehindUndefined(const juce::MemoryBlock& hidden)
{
    Stream string;
    string.count(static_cast<int>(hidden.getSize()) + 2).bytes({5}); // size and marker of the string value
    const auto skipped = 2 /* "b\0" */ + static_cast<int>(string.block().getSize());
    Stream s;
    s.name("Orvane3").count(2).name("a").count(skipped + 1).bytes({9});
    s.name("b").append(string.block()).append(hidden).bytes({0});
    s.count(0); // the root's children, as the walk sees them
    return s.block();
}

/** The rest of a root as JUCE's reader takes it from the hidden bytes: property "b", then `after`. */
juce::MemoryBlock hiddenRest(const std::function<void(Stream&)>& after)
{
    Stream s;
    s.name("b").count(0);
    after(s);
    return s.block();
}

class DamagedStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::Random random(2512);
        vq::test::randomise(processor, random);
        restore(processor, blobOf(processor)); // settles "preset_current"
        baseline = blobOf(processor);
        ASSERT_EQ(stateProblem(processor), "");
    }

    /** What a default preset holding `bytes` does to a new instance: it must construct with a sound state. */
    void expectSoundNewInstanceWithDefaultPreset(const juce::MemoryBlock& bytes, const std::string& what)
    {
        const juce::File folder(processor.getPresetFolder());
        ASSERT_TRUE(folder.createDirectory());
        const auto file = folder.getChildFile("Default Setting.vqp");
        ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        OrvaneAudioProcessor fresh;
        EXPECT_EQ(stateProblem(fresh), "") << what;
        ASSERT_TRUE(file.deleteFile());
    }

    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    juce::MemoryBlock baseline;
};

} // namespace

// Bytes JUCE's own reader reads otherwise than a walk over the format: with that reader behind the walk, these
// overflowed the stack (50,000 nested children), hung (2^31 array elements), reset every parameter (2^31 - 1
// children, of which none could be read), allocated 2 GiB (a binary value of that size) and installed a child
// with NaN that no check had seen. Now they are refused whole: nothing changes, nothing is allocated for them.
TEST_F(DamagedStateTest, BytesThatJucesReaderWouldReadOtherwiseChangeNothing)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"50,000 nested children", hiddenBehindUndefined(hiddenRest([](Stream& s) {
                         s.count(1);
                         for (int level = 0; level < 50000; ++level)
                             s.name("D").count(0).count(level < 49999 ? 1 : 0);
                     }))});
    cases.push_back({"an array of 2^31 - 1 elements", hiddenBehindUndefined([] {
                         Stream s;
                         s.name("b").count(1).bytes({7, 4, 0xff, 0xff, 0xff, 0x7f});
                         return s.block();
                     }())});
    {
        // The shortest form: the skipped size hides the root's child count of 2^31 - 1 right behind the marker.
        Stream s;
        s.name("Orvane3").count(1).name("a").count(2).bytes({9, 0}).bytes({4, 0xff, 0xff, 0xff, 0x7f});
        cases.push_back({"2^31 - 1 children", s.block()});
    }
    cases.push_back({"a binary value of 2^31 - 2 bytes", hiddenBehindUndefined([] {
                         Stream s;
                         s.name("b").bytes({4, 0xff, 0xff, 0xff, 0x7f, 8}).count(0);
                         return s.block();
                     }())});
    cases.push_back({"a child with NaN", hiddenBehindUndefined(hiddenRest([](Stream& s) {
                         juce::ValueTree child("P");
                         child.setProperty("id", "InputGain", nullptr);
                         child.setProperty("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
                         s.count(1).append(bytesOf(child));
                     }))});
    EXPECT_GT(cases[0].bytes.getSize(), 200000u);
    EXPECT_LT(cases[1].bytes.getSize(), 40u);
    EXPECT_LT(cases[2].bytes.getSize(), 24u);

    for (const auto& c : cases)
    {
        restore(processor, c.bytes);
        EXPECT_EQ(blobOf(processor), baseline) << c.what;
        const auto file = home.path().getChildFile("Damaged.vqp");
        ASSERT_TRUE(file.replaceWithData(c.bytes.getData(), c.bytes.getSize()));
        EXPECT_FALSE(processor.loadPresetFile(file.getFullPathName())) << c.what;
        EXPECT_EQ(blobOf(processor), baseline) << c.what;
        ASSERT_TRUE(file.deleteFile());
        expectSoundNewInstanceWithDefaultPreset(c.bytes, c.what);
    }
}

// One byte 0x80 … 0xBF in a text the plug-in splits at ";" made JUCE's tokenizer step back before the start of a
// field and copy a string of size -1 (a ";" turned into 0xBB by one bit flip is enough). Such a text now falls
// back to its property's default; everything else in the state loads.
TEST_F(DamagedStateTest, AStrayByteInATextFallsBackToThatPropertysDefault)
{
    struct Case
    {
        const char* property;
        bool inData;
        std::function<bool(OrvaneAudioProcessor&)> atDefault;
    };
    const Case cases[] = {
        {"cross_overs", true,
         [](OrvaneAudioProcessor& p) {
             return p.dataProperties.crossovers.get() == vq::jp::orvane3::CrossoverList{160, 800, 4000, 11000};
         }},
        {"bands_enabled", true,
         [](OrvaneAudioProcessor& p) {
             return p.dataProperties.bandsEnabled.get() == vq::jp::orvane3::BandFlags{true, true, true, true, true};
         }},
        {"bands_solo_active", true,
         [](OrvaneAudioProcessor& p) {
             return p.dataProperties.bandsSoloActive.get() == vq::jp::orvane3::BandFlags{};
         }},
        {"preset_current", false, [](OrvaneAudioProcessor& p) { return p.presetCurrent.get() == "Default Setting"; }},
    };
    for (const auto& c : cases)
    {
        auto tree = processor.getLiveState().createCopy();
        auto holder = c.inData ? tree.getChildWithName("Data") : tree;
        holder.setProperty(c.property, c.inData ? "1;1;0;1;0" : "Bright;Dark", nullptr);
        const auto bytes = bytesOf(tree);
        // The ";" closest to the end becomes 0xBB: one bit flipped.
        const std::string text = c.inData ? "1;1;0;1;0" : "Bright;Dark";
        auto damaged = bytes;
        auto* raw = static_cast<char*>(damaged.getData());
        const std::string all(raw, damaged.getSize());
        const auto position = all.find(text);
        ASSERT_NE(position, std::string::npos);
        raw[position + text.rfind(';')] = static_cast<char>(0xbb);

        restore(processor, damaged);
        EXPECT_TRUE(c.atDefault(processor)) << c.property;
        EXPECT_EQ(stateProblem(processor), "") << c.property;
        // Everything else arrived: the parameters of the state.
        const auto intact = bytesOf(tree);
        OrvaneAudioProcessor expected;
        restore(expected, intact);
        for (int i = 0; i < processor.getParameters().size(); ++i)
            EXPECT_EQ(processor.getParameters()[i]->getValue(), expected.getParameters()[i]->getValue()) << c.property;

        const auto file = juce::File(processor.getPresetFolder()).getChildFile("Damaged.vqp");
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithData(damaged.getData(), damaged.getSize()));
        ASSERT_TRUE(processor.loadPresetFile(file.getFullPathName()));
        EXPECT_EQ(stateProblem(processor), "") << c.property;
        if (c.inData)
        {
            EXPECT_TRUE(c.atDefault(processor)) << c.property;
        }
        expectSoundNewInstanceWithDefaultPreset(damaged, c.property);
    }

    // The smallest form, 35 bytes: a root with a "Data" child holding one such text.
    Stream s;
    s.name("Orvane3").count(0).count(1).name("Data").count(1).name("cross_overs").count(4).bytes({5, '1', 0xbb, 0});
    s.count(0);
    restore(processor, s.block());
    EXPECT_EQ(processor.dataProperties.crossovers.get(), (vq::jp::orvane3::CrossoverList{160, 800, 4000, 11000}));
    EXPECT_EQ(stateProblem(processor), "");
}

// The same texts put into the tree by anything but the reader (a product's legacy hook, say) read as the default
// and are replaced by it when the tree is bound; so is a text too long to split on every timer tick.
TEST_F(DamagedStateTest, TheBindingsReadOnlyValidTexts)
{
    // The constructor from a range copies the bytes as they are, as JUCE's own stream reader does.
    const auto raw = [](const char* bytes) {
        return juce::var(
            juce::String(juce::CharPointer_UTF8(bytes), juce::CharPointer_UTF8(bytes + std::strlen(bytes))));
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* property;
        juce::var stored;
        const char* readAs; // in the binding's text form; what an unreadable value is replaced with
        bool readable;
    };
    const Case cases[] = {
        {"bands_enabled",
         raw("1;0\xbb"
             "1;1;1"),
         "1;1;1;1;1", false},
        {"bands_enabled", raw("\xbb;"), "1;1;1;1;1", false},
        {"bands_enabled", juce::String::repeatedString("0;", 200), "1;1;1;1;1", false},
        {"bands_enabled", nan, "0;0;0;0;0", true}, // the text "nan": no field reads 1
        {"bands_enabled", juce::String::repeatedString("0;", 100), "0;0;0;0;0", true},
        {"cross_overs", raw("300;\xc0\xbb;900;3100"), "160;800;4000;11000", false},
        {"cross_overs", juce::MemoryBlock(200), "160;800;4000;11000", false}, // its base64 text is too long
        {"filter_type", nan, "1", false},
        {"filter_type", 1.0e300, "1", false},
        {"filter_type", raw("2\xff"), "1", false},
        {"filter_type", 2.0, "2", true},
        {"filter_type", "2", "2", true},
        {"topology_", raw("1\xbb"), "0", false},
    };
    auto& data = processor.dataProperties;
    const auto readAs = [&data](const juce::String& property) -> juce::String {
        if (property == "bands_enabled")
            return vq::jp::orvane3::boolArrayToVar(data.bandsEnabled.get()).toString();
        if (property == "cross_overs")
            return vq::jp::orvane3::crossoversToVar(data.crossovers.get()).toString();
        if (property == "filter_type")
            return juce::String(data.filterType.get());
        return data.topology.get() ? "1" : "0";
    };
    for (const auto& c : cases)
    {
        processor.dataTree.setProperty(c.property, c.stored, nullptr);
        EXPECT_EQ(readAs(c.property), c.readAs) << c.property << " " << c.stored.toString();
        // Binding again (as every install does) replaces an unreadable value by the default.
        processor.loadState(processor.getLiveState(), false, true);
        EXPECT_EQ(readAs(c.property), c.readAs) << c.property;
        EXPECT_EQ(processor.dataTree[c.property].toString(), c.readable ? c.stored.toString() : c.readAs) << c.property;
        EXPECT_EQ(stateProblem(processor), "") << c.property;
    }
}

// JUCE's parameter state binds every child of the root whose "id" names a parameter, whatever its type, the last
// one winning, and takes its "value" as it stands: a host read NaN, NaN and out-of-range values stayed in the
// saved state, and a NaN input gain landed at -100 dB. Values now come only from the first well-formed "PARAM"
// child of each parameter and must be finite numbers inside the range; other children naming a parameter go.
TEST_F(DamagedStateTest, ParameterValuesComeOnlyFromWellFormedParamChildren)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto child = [](const char* type, const char* id, const juce::var& value) {
        juce::ValueTree c(type);
        c.setProperty("id", id, nullptr);
        c.setProperty("value", value, nullptr);
        return c;
    };
    struct Case
    {
        const char* what;
        std::function<void(juce::ValueTree&)> damage;
        const char* id;
        float expected; // in the parameter's units
    };
    const Case cases[] = {
        {"NaN in another type after the PARAM child",
         [&](juce::ValueTree& t) { t.appendChild(child("PARAMX", "InputGain", nan), nullptr); }, "InputGain", 3.5f},
        {"NaN in another type instead of the PARAM child",
         [&](juce::ValueTree& t) {
             t.removeChild(t.getChildWithProperty("id", "InputGain"), nullptr);
             t.appendChild(child("P", "InputGain", nan), nullptr);
         },
         "InputGain", 0.0f},
        {"out of range in another type",
         [&](juce::ValueTree& t) { t.appendChild(child("Data", "LR LF Ratio", 1.0e30), nullptr); }, "LR LF Ratio",
         4.0f},
        {"a PARAM child with a property too many",
         [&](juce::ValueTree& t) {
             auto c = child("PARAM", "Detection", 99.0);
             c.setProperty("extra", 1, nullptr);
             t.appendChild(c, nullptr);
         },
         "Detection", 40.0f},
        {"a PARAM child with a child",
         [&](juce::ValueTree& t) {
             auto c = child("PARAM", "Detection", 99.0);
             c.appendChild(juce::ValueTree("X"), nullptr);
             t.appendChild(c, nullptr);
         },
         "Detection", 40.0f},
        {"a second PARAM child", [&](juce::ValueTree& t) { t.appendChild(child("PARAM", "Detection", 99.0), nullptr); },
         "Detection", 40.0f},
        {"a text value",
         [&](juce::ValueTree& t) { t.getChildWithProperty("id", "Detection").setProperty("value", "50", nullptr); },
         "Detection", 0.0f},
        {"NaN in the PARAM child",
         [&](juce::ValueTree& t) { t.getChildWithProperty("id", "InputGain").setProperty("value", nan, nullptr); },
         "InputGain", 0.0f},
        {"infinity in the PARAM child",
         [&](juce::ValueTree& t) {
             t.getChildWithProperty("id", "OutputGain")
                 .setProperty("value", std::numeric_limits<double>::infinity(), nullptr);
         },
         "OutputGain", 0.0f},
        {"above the range in the PARAM child",
         [&](juce::ValueTree& t) { t.getChildWithProperty("id", "Detection").setProperty("value", 1.0e30, nullptr); },
         "Detection", 0.0f},
        {"below the range in the PARAM child",
         [&](juce::ValueTree& t) { t.getChildWithProperty("id", "LR LF Ratio").setProperty("value", 0.5, nullptr); },
         "LR LF Ratio", 3.0f},
    };
    vq::test::setValueOf(processor, "InputGain", 3.5f);
    vq::test::setValueOf(processor, "LR LF Ratio", 4.0f);
    vq::test::setValueOf(processor, "Detection", 40.0f);
    vq::test::setValueOf(processor, "OutputGain", -6.0f);
    const auto state = processor.parameterState.copyState();
    for (const auto& c : cases)
    {
        auto tree = state.createCopy();
        c.damage(tree);
        restore(processor, bytesOf(tree));
        EXPECT_FLOAT_EQ(valueOf(processor, c.id), c.expected) << c.what;
        EXPECT_EQ(stateProblem(processor), "") << c.what;
        // Children that name no parameter stay.
        restore(processor, bytesOf(state));
    }

    // The same through a preset file.
    auto tree = state.createCopy();
    tree.appendChild(child("PARAMX", "InputGain", nan), nullptr);
    tree.getChildWithProperty("id", "OutputGain").setProperty("value", nan, nullptr);
    const auto file = home.path().getChildFile("Damaged.vqp");
    const auto bytes = bytesOf(tree);
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
    ASSERT_TRUE(processor.loadPresetFile(file.getFullPathName()));
    EXPECT_FLOAT_EQ(valueOf(processor, "InputGain"), 3.5f);
    EXPECT_FLOAT_EQ(valueOf(processor, "OutputGain"), 0.0f);
    EXPECT_EQ(stateProblem(processor), "");
    expectSoundNewInstanceWithDefaultPreset(bytes, "a default preset with NaN");
}

// Honest trees of a million empty children took seconds and gigabytes to install. Beside the plug-in's own
// content (about 360 items) a state may hold at most SafeTreeReader::budgetItems trees, properties and array
// elements, its root among them, in at most SafeTreeReader::budgetBytes; what the time of an install under those
// limits is, bench/plugin measures.
TEST_F(DamagedStateTest, TreesBeyondTheLimitsAreRefusedWholeAndTreesWithinThemLoad)
{
    const auto withExtraChildren = [this](int extra) {
        auto tree = processor.getLiveState().createCopy();
        for (int i = 0; i < extra; ++i)
            tree.appendChild(juce::ValueTree("X"), nullptr);
        return bytesOf(tree);
    };
    // The live state holds only the plug-in's own content: the root is all it has of other content.
    const int room = SafeTreeReader::budgetItems - 1;
    ASSERT_GT(room, 7000);

    const int children = processor.getLiveState().getNumChildren();
    restore(processor, withExtraChildren(room));
    EXPECT_EQ(processor.getLiveState().getNumChildren(), children + room);
    EXPECT_EQ(stateProblem(processor), "");

    restore(processor, baseline);
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    Stream million;
    million.name("Orvane3").count(0).count(1000000);
    for (int i = 0; i < 1000000; ++i)
        million.name("X").count(0).count(0);
    const Case cases[] = {{"one item beyond the limit", withExtraChildren(room + 1)},
                          {"a million empty children (4 MB)", million.block()}};
    for (const auto& c : cases)
    {
        restore(processor, c.bytes);
        EXPECT_EQ(blobOf(processor), baseline) << c.what;
    }
}

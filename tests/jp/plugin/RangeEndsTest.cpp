// Stored values at the ends of every parameter's range install exactly: a range's end written as its shortest
// decimal (a Ratio's documented minimum 0.8 is a little below the float 0.8f the range holds), as the float's own
// double, as the next double beyond it and as the default, through a host's restore, a preset file and a save and
// restore of what was installed, and what is saved then lies inside the range as a double too; the next float
// beyond either end is refused (the parameter takes its default).
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/StateBytes.h"
#include "jp/readers/SafeTreeReader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

using vq::jp::SafeTreeReader;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::blobOf;
using vq::test::bytesOf;
using vq::test::restore;

namespace {

/** The shortest decimal that reads back as the float, read as a double: 0.8 for 0.8f. */
double shortestDecimal(float value)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = 0;
    return std::strtod(text, nullptr);
}

/** The next float from the value towards `direction`, past the subnormals (which flush-to-zero reads as 0). */
float beyond(float value, float direction)
{
    const auto next = std::nextafter(value, direction);
    if (std::abs(next) < std::numeric_limits<float>::min())
        return std::copysign(std::numeric_limits<float>::min(), direction);
    return next;
}

struct Ends
{
    float start, end, fallback;
};

Ends endsOf(const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    return {range.start, range.end, p.convertFrom0to1(p.getDefaultValue())};
}

} // namespace

TEST(RangeEnds, EndsAndDefaultsInstallExactlyAndTheNextFloatBeyondIsRefused)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    const auto own = SafeTreeReader::read(blobOf(processor).getData(), blobOf(processor).getSize(), "Orvane3");

    struct Case
    {
        const char* what;
        std::function<double(const Ends&)> stored;
        std::function<float(const Ends&)> installed;
    };
    const auto inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"the start as its shortest decimal", [](const Ends& e) { return shortestDecimal(e.start); },
         [](const Ends& e) { return e.start; }},
        {"the start as the float's double", [](const Ends& e) { return double(e.start); },
         [](const Ends& e) { return e.start; }},
        {"the end as its shortest decimal", [](const Ends& e) { return shortestDecimal(e.end); },
         [](const Ends& e) { return e.end; }},
        {"the end as the float's double", [](const Ends& e) { return double(e.end); },
         [](const Ends& e) { return e.end; }},
        {"the start with the next double below it",
         [inf](const Ends& e) { return std::nextafter(double(e.start), -inf); }, [](const Ends& e) { return e.start; }},
        {"the end with the next double above it", [inf](const Ends& e) { return std::nextafter(double(e.end), inf); },
         [](const Ends& e) { return e.end; }},
        {"the default as its shortest decimal", [](const Ends& e) { return shortestDecimal(e.fallback); },
         [](const Ends& e) { return e.fallback; }},
        {"the float below the start", [inf](const Ends& e) { return double(beyond(e.start, -inf)); },
         [](const Ends& e) { return e.fallback; }},
        {"the float above the end", [inf](const Ends& e) { return double(beyond(e.end, inf)); },
         [](const Ends& e) { return e.fallback; }},
    };
    const auto presetFile = home.path().getChildFile("ends.vqp");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every parameter at once: installing a stored state is no edit, so the Min/Max limiter and band links
        // leave each value as it is stored.
        auto tree = own.createCopy();
        for (auto child : tree)
            if (auto* p = processor.parameterState.getParameter(child["id"].toString()))
                child.setProperty("value", c.stored(endsOf(*p)), nullptr);
        const auto bytes = bytesOf(tree);
        presetFile.replaceWithData(bytes.getData(), bytes.getSize());

        OrvaneAudioProcessor restored, loaded;
        restore(restored, bytes);
        ASSERT_TRUE(loaded.loadPresetFile(presetFile.getFullPathName()));
        OrvaneAudioProcessor reopened;
        restore(reopened, blobOf(restored));
        for (auto* target : {&restored, &loaded, &reopened})
        {
            for (auto* parameter : target->getParameters())
            {
                auto& p = *static_cast<juce::RangedAudioParameter*>(parameter);
                EXPECT_EQ(vq::test::valueOf(*target, p.paramID), c.installed(endsOf(p))) << p.paramID;
            }
            // JUCE's parameter state saves the tree's value, not the parameter's.
            const auto saved = SafeTreeReader::read(blobOf(*target).getData(), blobOf(*target).getSize(), "Orvane3");
            for (const auto& child : saved)
                if (auto* p = target->parameterState.getParameter(child["id"].toString()))
                {
                    const auto value = static_cast<double>(child["value"]);
                    const auto ends = endsOf(*p);
                    EXPECT_TRUE(value >= ends.start && value <= ends.end) << p->paramID << " saved as " << value;
                }
        }
    }
}

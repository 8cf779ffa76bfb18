/*
 * Checks SafeJsonReader's handling of one input and returns the first problem found, or an empty
 * text. A refused input must give a reason. An accepted value is first measured against the
 * reader's size, depth and member limits. It is then written with juce::JSON::toString, parsed
 * again, and compared to the first value with difference. Last, when the top is an object or an
 * array and juceReadsAsJsonSays allows it, the value is compared with what juce::JSON::parse makes
 * of the same text.
 */
#include "fuzz/ManifestFuzzInput.h"

#include "jp/readers/SafeJsonReader.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <regex>

namespace vq::test {
namespace {

using jp::SafeJsonReader;

/** How deep arrays and objects nest in the value, and how many members its objects hold in all. */
void measure(const juce::var& value, int depth, int& deepest, int& members)
{
    // A container sits one level below its parent, so [[1]] gives deepest 2 and {"a":1} gives 1.
    // Scalars change neither count. Members are summed over every object at every depth.
    if (const auto* array = value.getArray())
    {
        deepest = std::max(deepest, depth + 1);
        for (const auto& element : *array)
            measure(element, depth + 1, deepest, members);
    }
    else if (auto* object = value.getDynamicObject())
    {
        deepest = std::max(deepest, depth + 1);
        members += object->getProperties().size();
        for (const auto& member : object->getProperties())
            measure(member.value, depth + 1, deepest, members);
    }
}

// A JSON number may come back as int, int64 or double, so all three count as numbers here.
bool isNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

/** The first difference between two values as structures, or an empty text. */
std::string difference(const juce::var& a, const juce::var& b)
{
    // The walk stops at the first mismatch, depth first, in element and member order.
    if (const auto* arrayA = a.getArray())
    {
        const auto* arrayB = b.getArray();
        if (arrayB == nullptr || arrayA->size() != arrayB->size())
            return "an array differs in kind or length";
        for (int i = 0; i < arrayA->size(); ++i)
            if (auto d = difference((*arrayA)[i], (*arrayB)[i]); !d.empty())
                return d;
        return {};
    }
    if (auto* objectA = a.getDynamicObject())
    {
        auto* objectB = b.getDynamicObject();
        if (objectB == nullptr || objectA->getProperties().size() != objectB->getProperties().size())
            return "an object differs in kind or size";
        for (int i = 0; i < objectA->getProperties().size(); ++i)
        {
            if (objectA->getProperties().getName(i) != objectB->getProperties().getName(i))
                return "member names or their order differ";
            if (auto d = difference(objectA->getProperties().getValueAt(i), objectB->getProperties().getValueAt(i));
                !d.empty())
                return d;
        }
        return {};
    }
    if (isNumber(a) || isNumber(b))
    {
        // An integer compared to a double counts as a mismatch, so 1 and 1.0 differ here even
        // though their values are equal.
        if (!isNumber(a) || !isNumber(b) || a.isDouble() != b.isDouble())
            return "a number differs in kind";
        const auto x = static_cast<double>(a), y = static_cast<double>(b);
        // Infinities of the same sign count as equal, because their difference is NaN. Otherwise
        // numbers within a relative 1e-12 are equal: 0.1 and 0.1000000000000001 are 1e-16 apart,
        // which is under 1e-13.
        if (x == y || (std::isinf(x) && std::isinf(y) && (x > 0) == (y > 0)) ||
            std::abs(x - y) <= 1e-12 * std::max(std::abs(x), std::abs(y)))
            return {};
        return "a number differs";
    }
    // All the kind tests must agree before the text forms are compared, so the string "true" never
    // equals the bool true.
    if (a.isString() != b.isString() || a.isBool() != b.isBool() || a.isVoid() != b.isVoid())
        return "a value differs in kind";
    return a.toString() == b.toString() ? std::string() : "a value differs";
}

/** Where JUCE's parser reads JSON differently: escaped surrogates, integers beyond 64 bits. */
bool juceReadsAsJsonSays(const std::string& text)
{
    static const std::regex surrogate(R"(\\u[dD][89a-fA-F])"), longInteger(R"([0-9]{19})");
    return !std::regex_search(text, surrogate) && !std::regex_search(text, longInteger);
}

} // namespace

std::string manifestProblem(const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const auto result = SafeJsonReader::parse(text, size);
    // A refusal passes only when describe() gives a non-empty reason.
    if (!result.has_value())
        return result.problem().describe().isEmpty() ? "a refused input gives no reason" : std::string();

    int deepest = 0, members = 0;
    measure(*result, 0, deepest, members);
    // The size limit is checked on the input's bytes, not on what JUCE writes.
    if (size > SafeJsonReader::maxBytes || deepest > SafeJsonReader::maxDepth || members > SafeJsonReader::maxMembers)
        return "accepted beyond a limit";

    // The true argument asks for the value on one line.
    const auto written = juce::JSON::toString(*result, true);
    const auto again = SafeJsonReader::parse(written.toRawUTF8(), written.getNumBytesAsUTF8());
    if (!again.has_value())
        return "what JUCE writes of it is refused: " + again.problem().describe().toStdString();
    if (auto d = difference(*result, *again); !d.empty())
        return "what JUCE writes of it reads back otherwise: " + d;

    // JUCE's parser takes only an object or an array at the top.
    const std::string asText(text, size);
    if ((result->isArray() || result->isObject()) && juceReadsAsJsonSays(asText))
    {
        // The text is passed with its exact length, so bytes after a NUL also reach JUCE's parser.
        const auto juces = juce::JSON::parse(juce::String::fromUTF8(text, static_cast<int>(size)));
        if (auto d = difference(*result, juces); !d.empty())
            return "read otherwise than JUCE: " + d;
    }
    return {};
}

} // namespace vq::test

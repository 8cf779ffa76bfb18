#include "jp/readers/SafeTreeReader.h"

#include "jp/readers/RegularFile.h"
#include "jp/readers/Utf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vq::jp {
namespace {

// The markers juce::var::writeToStream puts before a value.
enum Marker : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

constexpr std::uint32_t legacyMagic = 0x21324356; // "VC2!"

using Check = ReadProblem::Check;

/** What reading one value gave. */
enum class Value
{
    usable,   // a value of a known type, checked
    unusable, // well delimited, but a string inside is no valid UTF-8: the property is dropped
    broken    // the bytes do not follow the format: nothing is read (the parser's problem says why)
};

/**
 * Builds a tree from JUCE's value-tree stream format, checking every byte
 * before it is used. Sizes and counts are checked against the bytes left before
 * anything is allocated for them, so the tree never holds more than the input
 * and the limits allow. The first check that fails is kept as the problem, at
 * the byte where the failing part starts.
 */
class Parser
{
public:
    Parser(const std::uint8_t* bytes, std::size_t size) : start(bytes), p(bytes), end(bytes + size) {}

    juce::ValueTree document(const juce::Identifier& rootType)
    {
        const auto expected = rootType.toString();
        const char* type = nullptr;
        std::size_t length = 0;
        if (!name(type, length))
            return {};
        if (length != static_cast<std::size_t>(expected.getNumBytesAsUTF8()) ||
            std::memcmp(type, expected.toRawUTF8(), length) != 0)
            return fail(Check::content, "a root of another type than " + expected, start), juce::ValueTree();
        juce::ValueTree root(rootType);
        if (!takeItem() || !body(root, 0))
            return {};
        return root;
    }

    ReadProblem problem;
    /** Whether the problem is that the bytes ended before the format did. */
    bool ranOut = false;

private:
    std::size_t left() const noexcept { return static_cast<std::size_t>(end - p); }

    bool fail(Check check, const juce::String& what, const std::uint8_t* at)
    {
        if (!problem.isProblem())
            problem = ReadProblem(check, what, static_cast<juce::int64>(at - start));
        return false;
    }

    bool runOut(const char* what)
    {
        ranOut = ranOut || !problem.isProblem();
        return fail(Check::form, juce::String(what) + " cut short by the end of the bytes", p);
    }

    bool takeItem()
    {
        if (++items <= SafeTreeReader::maxItems)
            return true;
        return fail(Check::count, "more than " + juce::String(SafeTreeReader::maxItems) + " items", p);
    }

    /** A name: non-empty valid UTF-8 of at most maxNameBytes, then NUL. */
    bool name(const char*& text, std::size_t& length)
    {
        const auto window = std::min(left(), SafeTreeReader::maxNameBytes + 1);
        const auto* terminator = static_cast<const std::uint8_t*>(std::memchr(p, 0, window));
        if (terminator == nullptr)
            return window == left()
                       ? runOut("a name")
                       : fail(Check::count,
                              "a name of more than " + juce::String(SafeTreeReader::maxNameBytes) + " bytes", p);
        if (terminator == p)
            return fail(Check::form, "an empty name", p);
        text = reinterpret_cast<const char*>(p);
        length = static_cast<std::size_t>(terminator - p);
        if (!isValidUtf8(text, length))
            return fail(Check::encoding, "a name that is not UTF-8", p);
        p = terminator + 1;
        return true;
    }

    bool identifier(juce::Identifier& out)
    {
        const char* text = nullptr;
        std::size_t length = 0;
        if (!name(text, length))
            return false;
        out = juce::Identifier(juce::CharPointer_UTF8(text), juce::CharPointer_UTF8(text + length));
        return true;
    }

    /** JUCE's compressed integer, only in the non-negative form its writer uses for counts and sizes. */
    bool size(std::size_t& out, const char* what)
    {
        if (left() < 1)
            return runOut(what);
        const auto* first = p;
        const std::uint8_t head = *p++;
        if (head == 0)
        {
            out = 0;
            return true;
        }
        const std::size_t numBytes = head; // a set sign bit (a negative number) makes it > 4
        if (numBytes > 4)
            return fail(Check::form, juce::String("a negative or malformed ") + what, first);
        if (left() < numBytes)
            return runOut(what);
        std::uint32_t magnitude = 0;
        for (std::size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        p += numBytes;
        if (magnitude > 0x7fffffffu)
            return fail(Check::form, juce::String("a negative ") + what, first);
        out = magnitude;
        return true;
    }

    /** A count of items that each take at least minBytes, at most `limit`. */
    bool count(std::size_t& out, std::size_t minBytes, std::size_t limit, const char* what)
    {
        const auto* first = p;
        if (!size(out, what))
            return false;
        if (out > limit)
            return fail(Check::count, juce::String(what) + " of more than " + juce::String(limit), first);
        if (out > left() / minBytes)
            return fail(Check::form, juce::String(what) + " beyond the bytes left", first);
        return true;
    }

    /** Everything of a tree after its type. */
    bool body(juce::ValueTree& tree, int depth)
    {
        std::size_t properties = 0;
        // A property takes at least a one-character name with its NUL and a one-byte void value.
        if (!count(properties, 3, SafeTreeReader::maxProperties, "a property count"))
            return false;
        std::vector<juce::Identifier> seen;
        seen.reserve(properties);
        for (std::size_t i = 0; i < properties; ++i)
        {
            const auto* at = p;
            juce::Identifier id;
            if (!identifier(id))
                return false;
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                return fail(Check::form, "a property named twice", at);
            if (!takeItem())
                return false;
            seen.push_back(id);
            juce::var v;
            const auto result = value(v, depth + 1);
            if (result == Value::broken)
                return false;
            if (result == Value::usable)
                tree.setProperty(id, std::move(v), nullptr);
        }

        std::size_t children = 0;
        // A child takes at least a one-character type with its NUL and two zero counts.
        if (!count(children, 4, SafeTreeReader::maxItems, "a child count"))
            return false;
        for (std::size_t i = 0; i < children; ++i)
        {
            if (depth + 1 > SafeTreeReader::maxDepth)
                return fail(Check::depth, "trees nested more than " + juce::String(SafeTreeReader::maxDepth) + " deep",
                            p);
            juce::Identifier type;
            if (!identifier(type) || !takeItem())
                return false;
            juce::ValueTree child(type);
            if (!body(child, depth + 1))
                return false;
            tree.appendChild(child, nullptr);
        }
        return true;
    }

    template <typename Integer>
    Integer littleEndian() noexcept
    {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < sizeof(Integer); ++i)
            bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        p += sizeof(Integer);
        return static_cast<Integer>(bits);
    }

    Value broken(const char* what, const std::uint8_t* at)
    {
        fail(Check::form, what, at);
        return Value::broken;
    }

    Value value(juce::var& out, int depth)
    {
        const auto* first = p;
        std::size_t total = 0;
        if (!size(total, "a value's size"))
            return Value::broken;
        if (total > left())
        {
            runOut("a value");
            return Value::broken;
        }
        if (total == 0)
        {
            out = juce::var();
            return Value::usable;
        }
        const auto marker = *p++;
        const auto width = total - 1;
        switch (marker)
        {
        case markerInt:
            if (width != 4)
                return broken("an integer of another width than 4 bytes", first);
            out = littleEndian<std::int32_t>();
            return Value::usable;
        case markerInt64:
            if (width != 8)
                return broken("a 64-bit integer of another width than 8 bytes", first);
            out = static_cast<juce::int64>(littleEndian<std::int64_t>());
            return Value::usable;
        case markerDouble:
        {
            if (width != 8)
                return broken("a double of another width than 8 bytes", first);
            const auto bits = littleEndian<std::uint64_t>();
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            out = number;
            return Value::usable;
        }
        case markerBoolTrue:
        case markerBoolFalse:
            if (width != 0)
                return broken("a bool with bytes", first);
            out = marker == markerBoolTrue;
            return Value::usable;
        case markerUndefined:
            if (width != 0)
                return broken("an undefined value with bytes", first);
            out = juce::var::undefined();
            return Value::usable;
        case markerString:
            return string(out, width);
        case markerBinary:
            out = juce::MemoryBlock(p, width);
            p += width;
            return Value::usable;
        case markerArray:
            return array(out, width, depth, first);
        default:
            return broken("an unknown value type", first);
        }
    }

    /** UTF-8 text and one NUL, filling the width exactly. */
    Value string(juce::var& out, std::size_t width)
    {
        const auto* text = reinterpret_cast<const char*>(p);
        p += width;
        if (width == 0 || text[width - 1] != 0 || std::memchr(text, 0, width - 1) != nullptr ||
            !isValidUtf8(text, width - 1))
            return Value::unusable;
        out = juce::String::fromUTF8(text, static_cast<int>(width - 1));
        return Value::usable;
    }

    /** A count and that many values, filling the width exactly. */
    Value array(juce::var& out, std::size_t width, int depth, const std::uint8_t* first)
    {
        if (depth + 1 > SafeTreeReader::maxDepth)
        {
            fail(Check::depth, "values nested more than " + juce::String(SafeTreeReader::maxDepth) + " deep", first);
            return Value::broken;
        }
        const auto* const outerEnd = end;
        end = p + width;
        auto result = Value::usable;
        std::size_t elements = 0;
        if (!count(elements, 1, SafeTreeReader::maxItems, "an array's count"))
            result = Value::broken;
        juce::Array<juce::var> values;
        for (std::size_t i = 0; i < elements && result != Value::broken; ++i)
        {
            juce::var element;
            const auto elementResult = takeItem() ? value(element, depth + 1) : Value::broken;
            if (elementResult != Value::usable)
                result = elementResult;
            else
                values.add(std::move(element));
        }
        if (result != Value::broken && p != end)
            result = broken("an array whose values do not fill its size", first);
        // The array's bytes lie within the input (its size was checked): running out of them is a malformed
        // array, not a cut input.
        if (result == Value::broken)
            ranOut = false;
        end = outerEnd;
        if (result == Value::usable)
            out = std::move(values);
        return result;
    }

    const std::uint8_t* const start;
    const std::uint8_t* p;
    const std::uint8_t* end;
    int items = 0;
};

} // namespace

ReadResult<juce::ValueTree> SafeTreeReader::parse(const void* data, std::size_t size, const juce::Identifier& rootType)
{
    if (data == nullptr || size == 0)
        return ReadProblem(Check::size, "no bytes");
    jassert(rootType.isValid());
    // Only the root tree must fit in maxBytes: what follows it is not looked at, however long (a damaged VST3
    // trailer of any size stays behind the plug-in's state).
    Parser parser(static_cast<const std::uint8_t*>(data), std::min(size, maxBytes));
    auto tree = parser.document(rootType);
    if (tree.isValid())
        return tree;
    if (parser.ranOut && size > maxBytes)
        return ReadProblem(Check::size, "a tree of more than " + juce::String(maxBytes) + " bytes");
    return parser.problem;
}

juce::ValueTree SafeTreeReader::read(const void* data, std::size_t size, const juce::Identifier& rootType)
{
    return parse(data, size, rootType).valueOr({});
}

juce::String SafeTreeReader::readLegacyText(const void* data, std::size_t size)
{
    if (data == nullptr || size <= 8 || size > maxBytes)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != legacyMagic)
        return {};
    const std::size_t length = std::min<std::size_t>(juce::ByteOrder::littleEndianInt(bytes + 4), size - 8);
    const auto* text = bytes + 8;
    const auto* terminator = static_cast<const char*>(std::memchr(text, 0, length));
    const auto textLength = terminator != nullptr ? static_cast<std::size_t>(terminator - text) : length;
    if (textLength == 0 || !isValidUtf8(text, textLength))
        return {};
    return juce::String::fromUTF8(text, static_cast<int>(textLength));
}

bool SafeTreeReader::isRegularFile(const juce::File& file)
{
    struct stat info
    {};
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

ReadResult<juce::ValueTree> SafeTreeReader::parseFile(const juce::File& file, const juce::Identifier& rootType)
{
    const auto contents = RegularFile::read(file, maxBytes);
    if (!contents.has_value())
        return contents.problem();
    return parse(contents->getData(), contents->getSize(), rootType);
}

juce::ValueTree SafeTreeReader::readFile(const juce::File& file, const juce::Identifier& rootType)
{
    return parseFile(file, rootType).valueOr({});
}

} // namespace vq::jp

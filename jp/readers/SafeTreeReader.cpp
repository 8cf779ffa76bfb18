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

/** What reading one value gave. */
enum class Value
{
    usable,   // a value of a known type, checked
    unusable, // well delimited, but a string inside is no valid UTF-8: the property is dropped
    broken    // the bytes do not follow the format: nothing is read
};

/**
 * Builds a tree from JUCE's value-tree stream format, checking every byte
 * before it is used. Sizes and counts are checked against the bytes left before
 * anything is allocated for them, so the tree never holds more than the input
 * and the limits allow.
 */
class Parser
{
public:
    Parser(const std::uint8_t* bytes, std::size_t size) : p(bytes), end(bytes + size) {}

    juce::ValueTree document(const juce::Identifier& rootType)
    {
        const auto expected = rootType.toString();
        const char* type = nullptr;
        std::size_t length = 0;
        if (!name(type, length) || length != static_cast<std::size_t>(expected.getNumBytesAsUTF8()) ||
            std::memcmp(type, expected.toRawUTF8(), length) != 0)
            return {};
        juce::ValueTree root(rootType);
        if (!takeItem() || !body(root, 0))
            return {};
        return root;
    }

private:
    std::size_t left() const noexcept { return static_cast<std::size_t>(end - p); }

    bool takeItem() noexcept { return ++items <= SafeTreeReader::maxItems; }

    /** A name: non-empty valid UTF-8 of at most maxNameBytes, then NUL. */
    bool name(const char*& text, std::size_t& length) noexcept
    {
        const auto window = std::min(left(), SafeTreeReader::maxNameBytes + 1);
        const auto* terminator = static_cast<const std::uint8_t*>(std::memchr(p, 0, window));
        if (terminator == nullptr || terminator == p)
            return false;
        text = reinterpret_cast<const char*>(p);
        length = static_cast<std::size_t>(terminator - p);
        if (!isValidUtf8(text, length))
            return false;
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
    bool size(std::size_t& out) noexcept
    {
        if (left() < 1)
            return false;
        const std::uint8_t head = *p++;
        if (head == 0)
        {
            out = 0;
            return true;
        }
        const std::size_t numBytes = head; // a set sign bit (a negative number) makes it > 4
        if (numBytes > 4 || left() < numBytes)
            return false;
        std::uint32_t magnitude = 0;
        for (std::size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        p += numBytes;
        if (magnitude > 0x7fffffffu)
            return false;
        out = magnitude;
        return true;
    }

    /** A count of items that each take at least minBytes, at most `limit`. */
    bool count(std::size_t& out, std::size_t minBytes, std::size_t limit) noexcept
    {
        return size(out) && out <= limit && out <= left() / minBytes;
    }

    /** Everything of a tree after its type. */
    bool body(juce::ValueTree& tree, int depth)
    {
        std::size_t properties = 0;
        // A property takes at least a one-character name with its NUL and a one-byte void value.
        if (!count(properties, 3, SafeTreeReader::maxProperties))
            return false;
        std::vector<juce::Identifier> seen;
        seen.reserve(properties);
        for (std::size_t i = 0; i < properties; ++i)
        {
            juce::Identifier id;
            if (!identifier(id) || std::find(seen.begin(), seen.end(), id) != seen.end() || !takeItem())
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
        if (!count(children, 4, SafeTreeReader::maxItems))
            return false;
        for (std::size_t i = 0; i < children; ++i)
        {
            juce::Identifier type;
            if (depth + 1 > SafeTreeReader::maxDepth || !identifier(type) || !takeItem())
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

    Value value(juce::var& out, int depth)
    {
        std::size_t total = 0;
        if (!size(total) || total > left())
            return Value::broken;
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
                return Value::broken;
            out = littleEndian<std::int32_t>();
            return Value::usable;
        case markerInt64:
            if (width != 8)
                return Value::broken;
            out = static_cast<juce::int64>(littleEndian<std::int64_t>());
            return Value::usable;
        case markerDouble:
        {
            if (width != 8)
                return Value::broken;
            const auto bits = littleEndian<std::uint64_t>();
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            out = number;
            return Value::usable;
        }
        case markerBoolTrue:
        case markerBoolFalse:
            if (width != 0)
                return Value::broken;
            out = marker == markerBoolTrue;
            return Value::usable;
        case markerUndefined:
            if (width != 0)
                return Value::broken;
            out = juce::var::undefined();
            return Value::usable;
        case markerString:
            return string(out, width);
        case markerBinary:
            out = juce::MemoryBlock(p, width);
            p += width;
            return Value::usable;
        case markerArray:
            return array(out, width, depth);
        default:
            return Value::broken;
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
    Value array(juce::var& out, std::size_t width, int depth)
    {
        if (depth + 1 > SafeTreeReader::maxDepth)
            return Value::broken;
        const auto* const outerEnd = end;
        end = p + width;
        auto result = Value::usable;
        std::size_t elements = 0;
        if (!count(elements, 1, SafeTreeReader::maxItems))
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
            result = Value::broken;
        end = outerEnd;
        if (result == Value::usable)
            out = std::move(values);
        return result;
    }

    const std::uint8_t* p;
    const std::uint8_t* end;
    int items = 0;
};

} // namespace

juce::ValueTree SafeTreeReader::read(const void* data, std::size_t size, const juce::Identifier& rootType)
{
    if (data == nullptr || size == 0 || rootType.isNull())
        return {};
    // Only the root tree must fit in maxBytes: what follows it is not looked at, however long (a damaged VST3
    // trailer of any size stays behind the plug-in's state).
    return Parser(static_cast<const std::uint8_t*>(data), std::min(size, maxBytes)).document(rootType);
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

juce::ValueTree SafeTreeReader::readFile(const juce::File& file, const juce::Identifier& rootType)
{
    const auto contents = RegularFile::read(file, maxBytes);
    if (contents.status != RegularFile::Status::read)
        return {};
    return read(contents.bytes.getData(), contents.bytes.getSize(), rootType);
}

} // namespace vq::jp

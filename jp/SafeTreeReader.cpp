/*
 * Checks value-tree stream bytes with a Walker that reads them in JUCE's order without allocating:
 * type string, property count, each name and value, child count, then each child. Only when the
 * walk succeeds and the root type matches are the bytes handed to ValueTree::readFromStream. The
 * Walker moves one cursor, p, and each step checks the bytes left before end first. readFile adds
 * a regular-file and size check before loading.
 */
#include "jp/SafeTreeReader.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

namespace vq::jp {
namespace {

// The variant markers of juce::var's binary form.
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

/** Walks JUCE's value-tree stream format over a byte range without allocating anything. */
class Walker
{
public:
    Walker(const std::uint8_t* bytes, size_t size) : p(bytes), end(bytes + size) {}

    // Fails beyond maxDepth; only the root call asks for its type, as a pointer into the input.
    bool tree(int depth, const char** typeOut = nullptr, size_t* typeLength = nullptr)
    {
        if (depth > SafeTreeReader::maxDepth)
            return false;
        const char* type = nullptr;
        size_t length = 0;
        if (!string(&type, &length) || length == 0)
            return false; // JUCE reads an empty type as "no tree"
        if (typeOut != nullptr)
        {
            *typeOut = type;
            *typeLength = length;
        }
        // A property needs at least a one-character name and its terminator, so 2 bytes each
        // bounds the count.
        int properties = 0;
        if (!count(properties, 2))
            return false;
        for (int i = 0; i < properties; ++i)
        {
            size_t nameLength = 0;
            if (!string(nullptr, &nameLength) || nameLength == 0)
                return false; // JUCE skips the value of an unnamed property and loses its place
            if (!value(depth + 1))
                return false;
        }
        int children = 0;
        // A child needs at least its one-character type, the terminator and a count byte, hence 3.
        if (!count(children, 3))
            return false;
        for (int i = 0; i < children; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

private:
    size_t left() const noexcept { return static_cast<size_t>(end - p); }

    bool string(const char** text, size_t* length)
    {
        // The search is bounded by the bytes left, so a string with no terminator in range fails.
        const auto* terminator = static_cast<const std::uint8_t*>(std::memchr(p, 0, left()));
        if (terminator == nullptr)
            return false;
        if (!juce::CharPointer_UTF8::isValidString(reinterpret_cast<const char*>(p), static_cast<int>(terminator - p)))
            return false;
        if (text != nullptr)
            *text = reinterpret_cast<const char*>(p);
        *length = static_cast<size_t>(terminator - p);
        p = terminator + 1;
        return true;
    }

    // In the first byte, the low 7 bits give the byte count (at most 4) and the top bit gives the
    // sign; the magnitude follows, least significant byte first. For example, bytes 0x82 0x10 0x00
    // give −16.
    bool compressedInt(int& out)
    {
        if (left() < 1)
            return false;
        const auto sizeByte = *p++;
        if (sizeByte == 0)
        {
            out = 0;
            return true;
        }
        const auto numBytes = static_cast<size_t>(sizeByte & 0x7f);
        if (numBytes > 4 || left() < numBytes)
            return false;
        std::uint32_t magnitude = 0;
        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        p += numBytes;
        // A magnitude above INT_MAX could not be negated or cast to int.
        if (magnitude > 0x7fffffffu)
            return false;
        out = (sizeByte & 0x80) != 0 ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
        return true;
    }

    /** A count of items that each take at least minBytes: never more than the bytes left can hold. */
    bool count(int& out, size_t minBytes)
    {
        // With 10 bytes left and minBytes 2, counts above 5 fail, so no loop can run longer than
        // the input allows.
        return compressedInt(out) && out >= 0 && static_cast<size_t>(out) <= left() / minBytes;
    }

    bool skip(size_t n)
    {
        if (left() < n)
            return false;
        p += n;
        return true;
    }

    bool value(int depth)
    {
        if (depth > SafeTreeReader::maxDepth)
            return false;
        // The size counts the marker byte as well as the payload.
        int numBytes = 0;
        if (!compressedInt(numBytes))
            return false;
        if (numBytes <= 0)
            return true; // a void value
        if (static_cast<size_t>(numBytes) > left())
            return false;
        const auto marker = *p++;
        switch (marker)
        {
        case markerInt:
            return skip(4);
        case markerBoolTrue:
        case markerBoolFalse:
        case markerUndefined:
            return true;
        case markerDouble:
        case markerInt64:
            return skip(8);
        case markerString:
        case markerBinary:
            // The payload is the stated size less the marker byte.
            return skip(static_cast<size_t>(numBytes) - 1);
        case markerArray: {
            int elements = 0;
            // Each element takes at least one byte (a zero size for a void value).
            if (!count(elements, 1))
                return false;
            for (int i = 0; i < elements; ++i)
                if (!value(depth + 1))
                    return false;
            return true;
        }
        default:
            return skip(static_cast<size_t>(numBytes) - 1); // JUCE skips unknown markers
        }
    }

    const std::uint8_t* p;
    const std::uint8_t* end;
};

} // namespace

juce::ValueTree SafeTreeReader::read(const void* data, size_t size, const juce::Identifier& rootType)
{
    if (data == nullptr || size == 0 || size > maxBytes)
        return {};

    Walker walker(static_cast<const std::uint8_t*>(data), size);
    const char* type = nullptr;
    size_t typeLength = 0;
    // The walk need not reach the end of the input; only the root tree is checked.
    if (!walker.tree(0, &type, &typeLength))
        return {};
    const auto expected = rootType.toString();
    // The Identifier's UTF-8 must match the stored type exactly in both length and bytes.
    if (static_cast<size_t>(expected.getNumBytesAsUTF8()) != typeLength ||
        std::memcmp(expected.toRawUTF8(), type, typeLength) != 0)
        return {};

    // The stream reads the caller's bytes in place, without keeping a copy.
    juce::MemoryInputStream stream(data, size, false);
    return juce::ValueTree::readFromStream(stream);
}

bool SafeTreeReader::isRegularFile(const juce::File& file)
{
    struct stat info
    {
    };
    // stat follows symbolic links, so a link to a regular file passes.
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

juce::ValueTree SafeTreeReader::readFile(const juce::File& file, const juce::Identifier& rootType)
{
    // The size check comes before the load, so an oversized file is never read into memory.
    if (!isRegularFile(file) || file.getSize() > static_cast<juce::int64>(maxBytes))
        return {};
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return {};
    return read(bytes.getData(), bytes.getSize(), rootType);
}

} // namespace vq::jp

// The reader of untrusted state against JUCE's own writer: everything the writer writes loads and writes back
// byte for byte; every limit is an exact boundary; every deviation from the format refuses the whole input,
// but a string that is no valid UTF-8 drops only its property. The UTF-8 check is held against the set of
// encodings of every Unicode scalar value.
#include "jp/readers/SafeTreeReader.h"
#include "jp/readers/Utf8.h"
#include "support/plugin/StateBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using vq::jp::isValidUtf8;
using vq::jp::SafeTreeReader;
using Check = vq::jp::ReadProblem::Check;

using vq::test::bytesOf;

namespace {

// The root type read() asks for unless given another; the "another root type" case below is
// refused because its root is written with a different one.
const juce::Identifier rootType("Orvane3");

// Returns the tree alone, invalid on refusal; tests that need the reason call
// SafeTreeReader::parse, whose result carries the problem.
juce::ValueTree read(const juce::MemoryBlock& bytes, const juce::Identifier& type = rootType)
{
    return SafeTreeReader::read(bytes.getData(), bytes.getSize(), type);
}

/** The UTF-8 encoding of a code point, written out from the bit layout of RFC 3629. */
std::string encode(std::uint32_t c)
{
    std::string s;
    if (c < 0x80)
        s += static_cast<char>(c);
    else if (c < 0x800)
    {
        s += static_cast<char>(0xc0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        s += static_cast<char>(0xe0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    }
    else
    {
        s += static_cast<char>(0xf0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    }
    return s;
}

bool isScalarValue(std::uint32_t c)
{
    // Up to 0x10FFFF, leaving out the surrogate range 0xD800 to 0xDFFF.
    return c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
}

bool valid(const std::string& s)
{
    return isValidUtf8(s.data(), s.size());
}

/**
 * JUCE's value-tree stream format written piece by piece, with JUCE's own
 * stream primitives for the counts and numbers and raw bytes for everything a
 * juce::String could not hold.
 */
class Stream
{
public:
    /** Raw bytes of a name or text, then NUL. */
    Stream& name(const std::string& raw)
    {
        // The bytes go out as given, unchecked, so names that are empty, invalid UTF-8 or hold a
        // NUL can be written.
        stream.write(raw.data(), raw.size());
        stream.writeByte(0);
        return *this;
    }
    Stream& count(int n)
    {
        // JUCE's compressed form of the count; a negative n is written as such, for the cases that
        // test negative counts.
        stream.writeCompressedInt(n);
        return *this;
    }
    Stream& bytes(std::initializer_list<int> raw)
    {
        // Each int is cut to one byte, so hand-made compressed ints and markers can be written
        // directly.
        for (auto b : raw)
            stream.writeByte(static_cast<char>(b));
        return *this;
    }
    Stream& raw(const std::string& raw)
    {
        stream.write(raw.data(), raw.size());
        return *this;
    }
    Stream& intValue(int v)
    {
        // A property value is its size, then a marker byte, then the payload: the size 5 is marker
        // 1 plus the four bytes of the int.
        count(5).bytes({1});
        stream.writeInt(v);
        return *this;
    }
    Stream& doubleValue(double v)
    {
        // Size 9: marker 4 and the eight bytes of the double.
        count(9).bytes({4});
        stream.writeDouble(v);
        return *this;
    }
    /** A string value of raw bytes: size, marker, the bytes, NUL. */
    Stream& stringValue(const std::string& raw)
    {
        // The size counts the marker and the closing NUL, hence raw.size() + 2; name() then writes
        // the bytes and the NUL.
        count(static_cast<int>(raw.size()) + 2).bytes({5});
        return name(raw);
    }
    /** An empty tree of this type (no properties, no children). */
    Stream& emptyTree(const std::string& type) { return name(type).count(0).count(0); }

    size_t size() const { return stream.getDataSize(); }
    juce::MemoryBlock block() const { return stream.getMemoryBlock(); }

private:
    juce::MemoryOutputStream stream;
};

/**
 * Random trees inside the reader's limits, with every value type JUCE writes:
 * void, undefined, int, int64, double (NaN, infinities, -0, denormals), both
 * bools, strings (empty, ASCII, two- to four-byte characters), binary blocks and
 * nested arrays; names up to the longest allowed, of ASCII and other characters.
 */
class TreeGenerator
{
public:
    explicit TreeGenerator(int seed) : random(seed) {}

    // items starts at 1 for the root and is shared with fill() and value(), so every property,
    // child and array element of the whole tree counts against maxItems.
    juce::ValueTree tree(int maxChildDepth)
    {
        items = 1;
        juce::ValueTree root(rootType);
        fill(root, 0, maxChildDepth);
        return root;
    }

private:
    std::string text(int maxCharacters, bool allowEmpty)
    {
        // Samples sit on each side of the boundaries between encoding lengths (0x7F/0x80,
        // 0x7FF/0x800, 0xFFFF/0x10000), around the surrogate gap (0xD7FF/0xE000) and at the
        // highest scalar value 0x10FFFF.
        static const std::uint32_t samples[] = {'a',    'Z',     '_',     ' ',      ';',    0x7f,   0x80,
                                                0xe9,   0x7ff,   0x800,   0xbb,     0xfffd, 0xd7ff, 0xe000,
                                                0xffff, 0x10000, 0x1f600, 0x10ffff, '0',    '9'};
        std::string s;
        // The upper bound of nextInt's range is exclusive, so n runs from 0 (or 1 when empty is
        // not allowed) to maxCharacters.
        const int n = random.nextInt({allowEmpty ? 0 : 1, maxCharacters + 1});
        for (int i = 0; i < n; ++i)
            s += encode(random.nextBool() ? samples[random.nextInt(static_cast<int>(std::size(samples)))]
                                          : static_cast<std::uint32_t>(random.nextInt({0x20, 0x7f})));
        return s;
    }

    juce::Identifier identifier()
    {
        // One name in ten may run to 60 characters, long enough to need trimming to maxNameBytes
        // below.
        auto s = text(random.nextInt(10) == 0 ? 60 : 12, false);
        while (s.size() > SafeTreeReader::maxNameBytes)
            s.pop_back();
        while (!valid(s)) // a character cut in two by the trim
            s.pop_back();
        return juce::Identifier(juce::String::fromUTF8(s.data(), static_cast<int>(s.size())));
    }

    juce::var value(int depth)
    {
        // Edge doubles: both signed zeros, NaN, both infinities and the smallest denormal; the
        // ints below are zero, plus and minus one and the int extremes.
        static const double doubles[] = {0.0,
                                         -0.0,
                                         1.5,
                                         -1.0e300,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::denorm_min()};
        static const int ints[] = {0, 1, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
        // An array takes its elements one level further down.
        switch (random.nextInt(depth + 1 <= SafeTreeReader::maxDepth ? 9 : 8))
        {
        case 0:
            return {};
        case 1:
            return juce::var::undefined();
        case 2:
            return random.nextBool() ? ints[random.nextInt(5)] : random.nextInt();
        case 3:
            return static_cast<juce::int64>(random.nextInt64());
        case 4:
        {
            const double d = random.nextBool() ? doubles[random.nextInt(8)] : random.nextDouble() * 1.0e6;
            // NaN and the infinities make isEquivalentTo fail even when the bytes match, so the
            // test checks equivalence only for trees without them.
            nonFinite = nonFinite || !std::isfinite(d);
            return d;
        }
        case 5:
            return random.nextBool();
        case 6:
        {
            const auto s = text(random.nextInt(8) == 0 ? 400 : 20, true);
            return juce::String::fromUTF8(s.data(), static_cast<int>(s.size()));
        }
        case 7:
        {
            // Most blocks hold under 16 bytes, one in eight up to 2,999; size 0 is possible and
            // gives an empty block.
            juce::MemoryBlock block(static_cast<size_t>(random.nextInt(random.nextInt(8) == 0 ? 3000 : 16)));
            random.fillBitsRandomly(block.getData(), block.getSize());
            return block;
        }
        case 8:
        {
            juce::Array<juce::var> elements;
            // The loop stops when its count runs out or when items reaches maxItems, each element
            // counting as one item.
            for (int i = random.nextInt(5); --i >= 0 && ++items < SafeTreeReader::maxItems;)
                elements.add(value(depth + 1));
            return elements;
        }
        default:
            return {};
        }
    }

    void fill(juce::ValueTree& node, int depth, int maxChildDepth)
    {
        // Properties are drawn at depth + 1, one level below their tree, matching how the reader
        // counts a property value.
        for (int i = random.nextInt(8); --i >= 0 && ++items < SafeTreeReader::maxItems;)
            node.setProperty(identifier(), value(depth + 1), nullptr);
        // Nodes at maxChildDepth get properties but no children, so child depth stays bounded.
        if (depth >= maxChildDepth)
            return;
        // Up to five children near the root and up to two further down, which keeps trees wide at
        // the top.
        for (int i = random.nextInt(depth < 2 ? 6 : 3); --i >= 0 && ++items < SafeTreeReader::maxItems;)
        {
            juce::ValueTree child(identifier());
            fill(child, depth + 1, maxChildDepth);
            node.appendChild(child, nullptr);
        }
    }

    juce::Random random;
    int items = 0;

public:
    /** NaN and the infinities compare unequal to themselves in juce::var. */
    bool nonFinite = false;
};

} // namespace

TEST(Utf8, AcceptsExactlyTheEncodingsOfUnicodeScalarValues)
{
    // Every sequence of one to three bytes is valid exactly when it is the encoding of a scalar value.
    std::vector<bool> encodings(1u << 24, false);
    std::vector<bool> shortEncodings(1u << 16, false);
    for (std::uint32_t c = 0; c < 0x10000; ++c)
    {
        if (!isScalarValue(c))
            continue;
        const auto s = encode(c);
        std::uint32_t key = 0;
        for (unsigned char b : s)
            key = key << 8 | b;
        if (s.size() == 3)
            encodings[key] = true;
        else if (s.size() == 2)
            shortEncodings[key] = true;
    }
    for (int b = 0; b < 256; ++b)
    {
        const char c = static_cast<char>(b);
        // A single byte is valid only below 0x80.
        EXPECT_EQ(isValidUtf8(&c, 1), b < 0x80) << b;
    }
    int mismatches = 0;
    for (std::uint32_t key = 0; key < (1u << 16); ++key)
    {
        const char s[] = {static_cast<char>(key >> 8), static_cast<char>(key)};
        // A pair is expected valid when it is one two-byte encoding or two bytes each non-negative
        // as char.
        const bool expected = shortEncodings[key] || (s[0] >= 0 && s[1] >= 0);
        mismatches += isValidUtf8(s, 2) != expected;
    }
    // Three bytes behind a lead of a three-byte character, or of a four-byte one (cut short) or none.
    for (std::uint32_t key = 0xe00000; key < (1u << 24); ++key)
    {
        const char s[] = {static_cast<char>(key >> 16), static_cast<char>(key >> 8), static_cast<char>(key)};
        mismatches += isValidUtf8(s, 3) != (key < 0xf00000 && encodings[key]);
    }
    // Counting mismatches gives one failure message at most instead of one per sequence among
    // millions.
    EXPECT_EQ(mismatches, 0);

    // Four bytes: every encoding of U+10000 … U+10FFFF is valid, and a random sequence only when it is one.
    for (std::uint32_t c = 0x10000; c <= 0x10ffff; ++c)
        if (!valid(encode(c)))
            FAIL() << std::hex << c;
    juce::Random random(4);
    for (int i = 0; i < 200000; ++i)
    {
        // The lead ranges over 0xF0 to 0xFF; each following byte is a continuation byte three
        // times in four and any byte otherwise.
        const auto lead = static_cast<std::uint8_t>(random.nextInt({0xf0, 0x100}));
        std::string s{static_cast<char>(lead)};
        for (int k = 0; k < 3; ++k)
            s += static_cast<char>(random.nextInt(4) == 0 ? random.nextInt(256) : 0x80 | random.nextInt(0x40));
        // The code point is rebuilt from the payload bits whatever the bytes are; the sequence is
        // expected valid only when encoding that value gives back the same bytes. For lead 0xF5, 5
        // << 18 = 0x140000 exceeds 0x10FFFF; for lead 0xF8 the lead bits are 0 and encode() would
        // start with 0xF0, so both are expected invalid.
        const std::uint32_t c = (lead & 0x07u) << 18 | (s[1] & 0x3fu) << 12 | (s[2] & 0x3fu) << 6 | (s[3] & 0x3fu);
        const bool expected = c >= 0x10000 && isScalarValue(c) && encode(c) == s;
        ASSERT_EQ(valid(s), expected) << std::hex << c;
    }

    // A text is valid exactly when each of its characters is: one bad piece anywhere spoils it, a cut one too.
    const std::string bad[] = {"\x80",         "\xbb",         "\xc0\x80",         "\xc1\xbf",
                               "\xe0\x9f\xbf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80",
                               "\xff",         "\xe2\x82",     "\xf0\x9f\x98"};
    for (const auto& piece : bad)
        for (const std::string& around : {std::string("1;1"), encode(0x20ac) + encode(0x1f600)})
        {
            EXPECT_FALSE(valid(piece)) << piece;
            EXPECT_FALSE(valid(around + piece)) << piece;
            EXPECT_FALSE(valid(piece + around)) << piece;
            EXPECT_TRUE(valid(around + around));
        }
    // A NUL byte is valid UTF-8 here, so dropping the "a\0b" payload in the test further down
    // takes more than this check.
    EXPECT_TRUE(valid(std::string("a\0b", 3)));
    // Zero bytes are valid even from a null pointer.
    EXPECT_TRUE(isValidUtf8(nullptr, 0));
}

TEST(SafeTreeReader, EverythingJucesWriterWritesLoadsAndWritesBackByteForByte)
{
    // Every fourth seed builds children down to maxDepth, the rest down to depth 4.
    for (int seed = 0; seed < 200; ++seed)
    {
        TreeGenerator generator(seed);
        const auto source = generator.tree(seed % 4 == 0 ? SafeTreeReader::maxDepth : 4);
        const auto bytes = bytesOf(source);
        // The generator counts items but not bytes, so this confirms the written tree fits the
        // size limit before the reader is judged.
        ASSERT_LE(bytes.getSize(), SafeTreeReader::maxBytes);
        const auto loaded = read(bytes);
        ASSERT_TRUE(loaded.isValid()) << "seed " << seed;
        // Writing the loaded tree with JUCE's writer must reproduce the input exactly, which
        // checks types, order and values together.
        ASSERT_EQ(bytesOf(loaded), bytes) << "seed " << seed;
        if (!generator.nonFinite)
        {
            EXPECT_TRUE(loaded.isEquivalentTo(source)) << "seed " << seed;
        }
    }

    // Undefined values, which JUCE's own reader turns into void ones.
    juce::ValueTree tree(rootType);
    tree.setProperty("u", juce::var::undefined(), nullptr);
    tree.setProperty("a", juce::Array<juce::var>{juce::var::undefined(), juce::var()}, nullptr);
    EXPECT_EQ(bytesOf(read(bytesOf(tree))), bytesOf(tree));
    // The loaded property is still undefined, not void, and the bytes written back match as well.
    EXPECT_TRUE(read(bytesOf(tree))["u"].isUndefined());
}

TEST(SafeTreeReader, EveryLimitIsAnExactBoundary)
{
    using Build = std::function<juce::MemoryBlock(int excess)>;
    // A straight line of `levels` children "D" under the root, one child per level.
    const auto chain = [](int levels) {
        juce::ValueTree root(rootType);
        auto node = root;
        for (int i = 0; i < levels; ++i)
        {
            juce::ValueTree child("D");
            node.appendChild(child, nullptr);
            node = child;
        }
        return bytesOf(root);
    };
    const auto nestedArrays = [](int levels) {
        // A property value counts as one level below its tree, each array as one more.
        juce::var v = 1;
        // For levels 1 the property holds a bare int; each round wraps one more array around it.
        for (int i = 1; i < levels; ++i)
            v = juce::Array<juce::var>{v};
        juce::ValueTree root(rootType);
        root.setProperty("a", v, nullptr);
        return bytesOf(root);
    };
    const auto wide = [](int items) {
        // The root plus items - 1 children gives exactly `items` items.
        juce::ValueTree root(rootType);
        for (int i = 1; i < items; ++i)
            root.appendChild(juce::ValueTree("D"), nullptr);
        return bytesOf(root);
    };
    const auto withProperties = [](int n) {
        juce::ValueTree root(rootType);
        for (int i = 0; i < n; ++i)
            root.setProperty("p" + juce::String(i), i, nullptr);
        return bytesOf(root);
    };
    const auto elements = [](int items) {
        juce::Array<juce::var> values;
        values.resize(items - 2); // the root and the property count as items as well
        juce::ValueTree root(rootType);
        root.setProperty("a", values, nullptr);
        return bytesOf(root);
    };
    const auto longName = [](int bytes) {
        juce::ValueTree root(rootType);
        root.setProperty(juce::String::repeatedString("n", bytes), 1, nullptr);
        return bytesOf(root);
    };
    const auto longType = [](int bytes) {
        juce::ValueTree root(rootType);
        root.appendChild(juce::ValueTree(juce::String::repeatedString("t", bytes)), nullptr);
        return bytesOf(root);
    };
    const auto totalBytes = [](int bytes) {
        // One binary property, grown until the whole document has the size asked for.
        juce::ValueTree root(rootType);
        juce::MemoryBlock block;
        // Starting 32 bytes short, each of three rounds adds the remaining gap to the payload; the
        // EXPECT below confirms the size was reached exactly.
        for (int payload = bytes - 32, attempt = 0; attempt < 3; ++attempt)
        {
            root.setProperty("b", juce::MemoryBlock(static_cast<size_t>(payload)), nullptr);
            block = bytesOf(root);
            payload += bytes - static_cast<int>(block.getSize());
        }
        EXPECT_EQ(block.getSize(), static_cast<size_t>(bytes));
        return block;
    };
    struct Case
    {
        const char* what;
        Build build;
        Check check;
    };
    // Each build takes the excess: 0 writes a document exactly at its limit, 1 one unit past it.
    // Names and types share maxNameBytes; the last case's excess is a byte of the whole document,
    // refused by the size check, while the others fall to depth or count.
    const Case cases[] = {
        {"children nested", [&](int excess) { return chain(SafeTreeReader::maxDepth + excess); }, Check::depth},
        {"arrays nested", [&](int excess) { return nestedArrays(SafeTreeReader::maxDepth + excess); }, Check::depth},
        {"items as children", [&](int excess) { return wide(SafeTreeReader::maxItems + excess); }, Check::count},
        {"items as array elements", [&](int excess) { return elements(SafeTreeReader::maxItems + excess); },
         Check::count},
        {"properties in one tree", [&](int excess) { return withProperties(SafeTreeReader::maxProperties + excess); },
         Check::count},
        {"bytes of a name", [&](int excess) { return longName(int(SafeTreeReader::maxNameBytes) + excess); },
         Check::count},
        {"bytes of a type", [&](int excess) { return longType(int(SafeTreeReader::maxNameBytes) + excess); },
         Check::count},
        {"bytes in all", [&](int excess) { return totalBytes(int(SafeTreeReader::maxBytes) + excess); }, Check::size},
    };
    for (const auto& c : cases)
    {
        const auto atLimit = c.build(0);
        const auto loaded = read(atLimit);
        EXPECT_TRUE(loaded.isValid()) << c.what;
        // At the limit the tree must load and also write back byte for byte.
        EXPECT_EQ(bytesOf(loaded), atLimit) << c.what;
        const auto beyond = c.build(1);
        // parse rather than read, to see which check refused.
        const auto refused = SafeTreeReader::parse(beyond.getData(), beyond.getSize(), rootType);
        EXPECT_FALSE(refused.has_value()) << c.what << " (" << beyond.getSize() << " bytes)";
        EXPECT_EQ(refused.problem().check(), c.check) << c.what << ": " << refused.problem().describe();
    }
}

TEST(SafeTreeReader, EveryDeviationFromTheFormatRefusesTheWholeInput)
{
    // Each case writes a document twice: as the writer would, and with one deviation. The first must load (so
    // the second fails for the deviation and nothing else); the second must not.
    using Write = std::function<void(Stream&, bool deviate)>;
    struct Case
    {
        const char* what;
        Write write;
    };
    // Writes the root type, one property "p" whose size, marker and payload the case writes, then
    // a child count of 0.
    const auto oneProperty = [](std::function<void(Stream&, bool)> value) {
        return [value](Stream& s, bool deviate) {
            s.name("Orvane3").count(1).name("p");
            value(s, deviate);
            s.count(0);
        };
    };
    // Where bytes are written by hand, a compressed count is a head byte giving how many value
    // bytes follow, then those bytes low first: {4, 0xff, 0xff, 0xff, 0x7f} is 0x7FFFFFFF. In the
    // array cases marker 7 is followed by the element count {1, 1}, the element's size {1, 1} and
    // marker 2, six bytes, so a declared size of 7 leaves one byte over and 5 cuts the element.
    const Case cases[] = {
        // JUCE's reader skips the declared size of a marker it has no case for (undefined among them); a reader
        // that does not is then somewhere else in the bytes than JUCE.
        {"undefined with a width", oneProperty([](Stream& s, bool d) { d ? s.count(3).bytes({9, 0, 0}) : s.count(1).bytes({9}); })},
        {"unknown marker", oneProperty([](Stream& s, bool d) { s.count(1).bytes({d ? 10 : 2}); })},
        {"marker 0", oneProperty([](Stream& s, bool d) { s.count(1).bytes({d ? 0 : 3}); })},
        {"int of three bytes", oneProperty([](Stream& s, bool d) { d ? s.count(4).bytes({1, 1, 2, 3}) : s.intValue(7); })},
        {"int of five bytes", oneProperty([](Stream& s, bool d) { d ? s.count(6).bytes({1, 1, 2, 3, 4, 5}) : s.intValue(7); })},
        {"bool with a width", oneProperty([](Stream& s, bool d) { d ? s.count(2).bytes({2, 1}) : s.count(1).bytes({2}); })},
        {"double of four bytes", oneProperty([](Stream& s, bool d) { d ? s.count(5).bytes({4, 0, 0, 0, 0}) : s.doubleValue(1.0); })},
        {"int64 of nine bytes", oneProperty([](Stream& s, bool d) {
             // The deviation declares ten bytes and appends one, so the declared size still
             // matches the bytes present.
             s.count(d ? 10 : 9).bytes({6, 1, 2, 3, 4, 5, 6, 7, 8});
             if (d)
                 s.bytes({0});
         })},
        {"value larger than the input", oneProperty([](Stream& s, bool d) { s.count(d ? 100 : 2).bytes({8, 1}); })},
        {"binary claiming 2^31 - 1 bytes", oneProperty([](Stream& s, bool d) {
             d ? s.bytes({4, 0xff, 0xff, 0xff, 0x7f, 8}) : s.count(1).bytes({8});
         })},
        {"array claiming 2^31 - 1 elements", oneProperty([](Stream& s, bool d) {
             d ? s.count(6).bytes({7, 4, 0xff, 0xff, 0xff, 0x7f}) : s.count(2).bytes({7, 0});
         })},
        {"array whose elements do not fill it", oneProperty([](Stream& s, bool d) {
             s.count(d ? 7 : 6).bytes({7, 1, 1, 1, 1, 2}); // one element: bool true
             if (d)
                 s.bytes({0});
         })},
        {"array whose elements overrun it", oneProperty([](Stream& s, bool d) {
             s.count(d ? 5 : 6).bytes({7, 1, 1, 1, 1, 2});
         })},
        {"negative size", oneProperty([](Stream& s, bool d) { d ? s.count(-1) : s.count(0); })},
        {"size of five bytes", oneProperty([](Stream& s, bool d) { d ? s.bytes({5, 1, 0, 0, 0, 0, 2}) : s.count(1).bytes({2}); })},
        {"size head 0x80", oneProperty([](Stream& s, bool d) { d ? s.bytes({0x80}) : s.bytes({0}); })},
        {"size beyond 2^31 - 1", oneProperty([](Stream& s, bool d) {
             // Four value bytes of 0xFF give 0xFFFFFFFF, above 2^31 - 1.
             d ? s.bytes({4, 0xff, 0xff, 0xff, 0xff, 2}) : s.count(1).bytes({2});
         })},
        {"negative property count", [](Stream& s, bool d) { s.name("Orvane3").count(d ? -1 : 0).count(0); }},
        {"property count beyond the bytes", [](Stream& s, bool d) { s.name("Orvane3").count(d ? 2 : 1).name("p").count(0).count(0); }},
        {"property count 2^31 - 1", [](Stream& s, bool d) { s.name("Orvane3").count(d ? 0x7fffffff : 0).count(0); }},
        {"negative child count", [](Stream& s, bool d) { s.name("Orvane3").count(0).count(d ? -1 : 0); }},
        {"child count 2^31 - 1", [](Stream& s, bool d) { s.name("Orvane3").count(0).count(d ? 0x7fffffff : 0); }},
        {"child count beyond the bytes", [](Stream& s, bool d) { s.name("Orvane3").count(0).count(d ? 2 : 1).emptyTree("D"); }},
        {"empty child type", [](Stream& s, bool d) { s.name("Orvane3").count(0).count(1).emptyTree(d ? "" : "D"); }},
        {"empty property name", [](Stream& s, bool d) { s.name("Orvane3").count(1).name(d ? "" : "p").count(0).count(0); }},
        {"the same name twice", [](Stream& s, bool d) {
             // With "q" the two names differ and the document loads; with "p" twice it must be
             // refused.
             s.name("Orvane3").count(2).name("p").count(0).name(d ? "p" : "q").count(0).count(0);
         }},
        {"name that is no valid UTF-8", [](Stream& s, bool d) {
             s.name("Orvane3").count(1).name(d ? "a\xbb" : "a\xc2\xbb").count(0).count(0);
         }},
        {"type that is no valid UTF-8", [](Stream& s, bool d) {
             s.name("Orvane3").count(0).count(1).emptyTree(d ? "\xed\xa0\x80" : "\xef\xbf\xbd");
         }},
        {"name without its NUL", [](Stream& s, bool d) {
             s.name("Orvane3").count(1);
             // The deviation ends the input right after the name's bytes, so the reader must stop
             // at the given end rather than look for a NUL.
             d ? s.raw("p") : s.name("p").count(0).count(0);
         }},
        {"another root type", [](Stream& s, bool d) { s.emptyTree(d ? "Orvane" : "Orvane3"); }},
        {"missing child count", [](Stream& s, bool d) {
             // Without the deviation the child count is written; with it the document ends one
             // field early.
             s.name("Orvane3").count(0);
             if (!d)
                 s.count(0);
         }},
    };
    // Which check refuses each: a malformed format but for these.
    const std::map<std::string, Check> checks = {{"array claiming 2^31 - 1 elements", Check::count},
                                                 {"property count 2^31 - 1", Check::count},
                                                 {"child count 2^31 - 1", Check::count},
                                                 {"name that is no valid UTF-8", Check::encoding},
                                                 {"type that is no valid UTF-8", Check::encoding},
                                                 {"another root type", Check::content}};
    for (const auto& c : cases)
    {
        Stream good, bad;
        c.write(good, false);
        c.write(bad, true);
        // The version without the deviation must load, showing the bad one is refused for its
        // deviation alone.
        EXPECT_TRUE(read(good.block()).isValid()) << c.what << ": the document without the deviation";
        const auto block = bad.block();
        const auto refused = SafeTreeReader::parse(block.getData(), block.getSize(), rootType);
        EXPECT_FALSE(refused.has_value()) << c.what;
        const auto found = checks.find(c.what);
        EXPECT_EQ(refused.problem().check(), found == checks.end() ? Check::form : found->second)
            << c.what << ": " << refused.problem().describe();
        // The reported byte lies within the input, from 0 up to its size.
        EXPECT_GE(refused.problem().byte(), 0) << c.what;
        EXPECT_LE(refused.problem().byte(), static_cast<juce::int64>(block.getSize())) << c.what;
    }
    // A null pointer with a non-zero size is refused, as is an empty block.
    EXPECT_FALSE(SafeTreeReader::read(nullptr, 10, rootType).isValid());
    EXPECT_FALSE(read({}).isValid());
}

TEST(SafeTreeReader, AStringThatIsNoValidUtf8DropsOnlyItsProperty)
{
    // The first payload is split into two literals so the \xbb escape stops at two hex digits
    // instead of taking the '1' after it. The last one holds a NUL in otherwise valid UTF-8.
    const std::string payloads[] = {"1;1\xbb"
                                    "1;1;1",
                                    "\x80",
                                    "160;800;4000;11000\xc3",
                                    "\xc0\xbb",
                                    "\xed\xb0\x80",
                                    "\xf4\x90\x80\x80",
                                    std::string("a\0b", 3)};
    for (const auto& payload : payloads)
    {
        Stream s;
        // Three properties: before (int 1), text (the payload) and after (a valid string); then
        // one child "Data".
        s.name("Orvane3").count(3).name("before").intValue(1).name("text").stringValue(payload);
        s.name("after").stringValue("1;0;1;0;1").count(1).name("Data").count(1).name("list");
        // The same string inside an array drops the whole array.
        s.count(static_cast<int>(payload.size()) + 7).bytes({7, 1, 1}).stringValue(payload).count(0);
        const auto tree = read(s.block());
        ASSERT_TRUE(tree.isValid()) << payload;
        // Only the bad string's property is gone; its neighbours on either side keep their values,
        // and the child stays with no properties.
        EXPECT_FALSE(tree.hasProperty("text")) << payload;
        EXPECT_EQ(tree["before"], juce::var(1));
        EXPECT_EQ(tree["after"].toString(), "1;0;1;0;1");
        ASSERT_EQ(tree.getNumChildren(), 1);
        EXPECT_EQ(tree.getChild(0).getNumProperties(), 0);
    }

    // A string value without its NUL, or with its NUL too early, is no text either.
    Stream unterminated;
    // "text" declares size 3: marker 5 and 'a', 'b' with no NUL; since the size still says where
    // "next" begins, that bool true property is read.
    unterminated.name("Orvane3").count(2).name("text").count(3).bytes({5, 'a', 'b'}).name("next").count(1).bytes({2});
    unterminated.count(0);
    const auto tree = read(unterminated.block());
    ASSERT_TRUE(tree.isValid());
    EXPECT_FALSE(tree.hasProperty("text"));
    EXPECT_EQ(tree["next"], juce::var(true));
}

TEST(SafeTreeReader, BytesAfterTheRootAreIgnored)
{
    juce::ValueTree tree(rootType);
    tree.setProperty("p", 1, nullptr);
    auto bytes = bytesOf(tree);
    const auto expected = bytes;
    // 23 bytes: eight NULs and the 15 letters after them.
    bytes.append("\0\0\0\0\0\0\0\0JUCEPrivateData", 23);
    const auto loaded = read(bytes);
    ASSERT_TRUE(loaded.isValid());
    EXPECT_EQ(bytesOf(loaded), expected);
    // However many: a damaged VST3 trailer holding a huge private tree reaches the plug-in whole.
    bytes.setSize(SafeTreeReader::maxBytes * 3, true);
    const auto behindALongTail = read(bytes);
    ASSERT_TRUE(behindALongTail.isValid());
    EXPECT_EQ(bytesOf(behindALongTail), expected);
}

// The reader looks at the bytes it is given and no further, whatever lies behind them in memory: every strict
// prefix of a document is refused even where the bytes after the prefix would complete it.
TEST(SafeTreeReader, NothingPastTheGivenSizeIsRead)
{
    juce::ValueTree tree(rootType);
    tree.setProperty("i", 7, nullptr);
    tree.setProperty("b", juce::MemoryBlock("\x01\x02\x03", 3), nullptr);
    tree.setProperty("s", "text", nullptr);
    tree.setProperty("a", juce::Array<juce::var>{1, 2.5}, nullptr);
    juce::ValueTree child("D");
    child.setProperty("d", 0.5, nullptr);
    tree.appendChild(child, nullptr);
    const auto bytes = bytesOf(tree);
    ASSERT_TRUE(read(bytes).isValid());
    // Sizes run from 1 to one below the full size; size 0 is covered by the empty-block case.
    for (size_t size = 1; size < bytes.getSize(); ++size)
        EXPECT_FALSE(SafeTreeReader::read(bytes.getData(), size, rootType).isValid())
            << "the first " << size << " of " << bytes.getSize() << " bytes";
}

TEST(SafeTreeReader, TheLegacyFormGivesItsTextOnlyWhenItIsValid)
{
    // Two ints, a magic value and the declared text length, then the text, with a NUL only when
    // terminate is set.
    const auto wrap = [](const std::string& text, std::uint32_t length, bool terminate) {
        juce::MemoryOutputStream s;
        s.writeInt(0x21324356);
        s.writeInt(static_cast<int>(length));
        s.write(text.data(), text.size());
        if (terminate)
            s.writeByte(0);
        return s.getMemoryBlock();
    };
    const std::string xml = "<Orvane3 a=\"\xc3\xa9\"/>";
    const auto length = static_cast<std::uint32_t>(xml.size());
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        juce::String expected;
    };
    const auto expected = juce::String::fromUTF8(xml.data(), static_cast<int>(xml.size()));
    // The text ends at the declared length, the input's end or the first NUL, whichever comes
    // first: 0xFFFFFFFF gives the whole text, 8 its first eight bytes, and the NUL inside cuts off
    // "tail". Invalid UTF-8, a length - 4 that ends inside a character, length 0, another magic or
    // an empty text gives an empty string.
    const Case cases[] = {
        {"as JUCE writes it", wrap(xml, length, true), expected},
        {"without the NUL", wrap(xml, length, false), expected},
        {"a length beyond the bytes", wrap(xml, 0xffffffffu, false), expected},
        {"a length that stops early", wrap(xml, 8, true), "<Orvane3"},
        {"a NUL inside", wrap(xml + std::string(1, '\0') + "tail", length + 5, true), expected},
        {"no valid UTF-8", wrap("<Orvane3 a=\"\xbb\"/>", 17, true), {}},
        {"a character cut by the length", wrap(xml, length - 4, true), {}},
        {"length 0", wrap(xml, 0, true), {}},
        {"another magic",
         [&] {
             auto b = wrap(xml, length, true);
             // Changing byte 3 of the header breaks the magic value and leaves the rest as
             // written.
             static_cast<char*>(b.getData())[3] = '?';
             return b;
         }(),
         {}},
        {"header alone", wrap("", 5, false), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeTreeReader::readLegacyText(c.bytes.getData(), c.bytes.getSize()), c.expected) << c.what;

    // The same limit as for the binary form: an input of maxBytes (the text, its NUL, then padding) gives its
    // text; one byte more gives nothing.
    auto atLimit = wrap(xml, length, true);
    // Zero padding after the NUL brings the whole input, header included, to exactly maxBytes.
    atLimit.setSize(SafeTreeReader::maxBytes, true);
    EXPECT_EQ(SafeTreeReader::readLegacyText(atLimit.getData(), atLimit.getSize()), expected);
    // One byte more and nothing is returned though the text and its NUL are unchanged, so this
    // limit counts the whole input.
    atLimit.setSize(SafeTreeReader::maxBytes + 1, true);
    EXPECT_EQ(SafeTreeReader::readLegacyText(atLimit.getData(), atLimit.getSize()), juce::String());
}

TEST(SafeTreeReader, FilesAreReadWithinTheSameLimitAndOnlyWhenRegular)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("orvane3-safe-tree-reader", "", false);
    ASSERT_TRUE(folder.createDirectory());
    juce::ValueTree tree(rootType);
    // A binary property of maxBytes - 18 bytes; the ASSERT_EQ below confirms the rest of the
    // document takes exactly 18, making the file exactly maxBytes.
    tree.setProperty("b", juce::MemoryBlock(SafeTreeReader::maxBytes - 18), nullptr);
    const auto bytes = bytesOf(tree);
    ASSERT_EQ(bytes.getSize(), SafeTreeReader::maxBytes);
    const auto file = folder.getChildFile("state.vqp");
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
    EXPECT_EQ(bytesOf(SafeTreeReader::readFile(file, rootType)), bytes);
    ASSERT_TRUE(file.appendData("x", 1));
    // One byte appended to the file is refused by the size check, unlike trailing bytes handed
    // over from memory, which are ignored.
    EXPECT_EQ(SafeTreeReader::parseFile(file, rootType).problem().check(), Check::size);
    // A directory is refused with this description, a missing file with Check::missing.
    EXPECT_EQ(SafeTreeReader::parseFile(folder, rootType).problem().describe(), "not a regular file");
    EXPECT_EQ(SafeTreeReader::parseFile(folder.getChildFile("missing.vqp"), rootType).problem().check(),
              Check::missing);
    EXPECT_FALSE(SafeTreeReader::readFile(folder, rootType).isValid());
    folder.deleteRecursively();
}

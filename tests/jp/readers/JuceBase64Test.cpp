// The checked reader of JUCE's base64 form against JUCE's own writer: whatever the writer writes decodes to the
// same bytes; everything else is refused before JUCE's decoder sees it, whatever the count in front claims.
#include "jp/readers/JuceBase64.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using vq::jp::JuceBase64;
using Check = vq::jp::ReadProblem::Check;

namespace {

constexpr std::size_t noLimit = std::numeric_limits<int>::max();

vq::jp::ReadResult<juce::MemoryBlock> decode(const std::string& text, std::size_t maxBytes = noLimit)
{
    return JuceBase64::decode(text.data(), text.size(), maxBytes);
}

juce::MemoryBlock randomBytes(juce::Random& random, int size)
{
    juce::MemoryBlock bytes(static_cast<size_t>(size));
    random.fillBitsRandomly(bytes.getData(), bytes.getSize());
    return bytes;
}

} // namespace

TEST(JuceBase64, WhatJucesWriterWritesDecodesToTheSameBytes)
{
    juce::Random random(4711);
    for (const int size : {0, 1, 2, 3, 4, 5, 6, 7, 63, 64, 65, 1000, 65537})
    {
        const auto bytes = randomBytes(random, size);
        const auto text = bytes.toBase64Encoding();
        const auto decoded = JuceBase64::decode(text, noLimit);
        ASSERT_TRUE(decoded.has_value()) << text.substring(0, 40);
        EXPECT_EQ(*decoded, bytes) << size;
        // The text may come with its NUL, or in a longer buffer that has one.
        const std::string withNul = text.toStdString() + '\0' + "trailing";
        EXPECT_EQ(decode(withNul).valueOr({}), bytes) << size;
    }
    // The limit is inclusive.
    const auto hundred = randomBytes(random, 100);
    EXPECT_TRUE(JuceBase64::decode(hundred.toBase64Encoding(), 100).has_value());
    EXPECT_FALSE(JuceBase64::decode(hundred.toBase64Encoding(), 99).has_value());
}

TEST(JuceBase64, EverythingElseIsRefusedBeforeDecoding)
{
    juce::Random random(815);
    const auto valid = randomBytes(random, 30).toBase64Encoding().toStdString(); // "30." and 40 characters
    const auto characters = valid.substr(3);
    struct Case
    {
        const char* what;
        std::string text;
        Check check;
    };
    const Case cases[] = {
        {"a negative count", "-1." + characters, Check::form},
        {"a count with a plus sign", "+30." + characters, Check::form},
        {"a count with a space", " 30." + characters, Check::form},
        {"a count with a leading zero", "030." + characters, Check::form},
        {"a count of eleven digits", "10000000030." + characters, Check::form},
        {"a count of 2^32", "4294967296." + characters, Check::size},
        {"a count the characters do not fill", "31." + characters, Check::form},
        {"a count smaller than the characters", "29." + characters, Check::form},
        {"bits beyond the count in the last character", "1.AD", Check::form},
        {"one character less", valid.substr(0, valid.size() - 1), Check::form},
        {"one character more", valid + "A", Check::form},
        {"no count", "." + characters, Check::form},
        {"no dot", "30" + characters, Check::form},
        {"nothing", "", Check::form},
        {"a count alone", "30", Check::form},
        {"a slash (standard base64)", "30." + characters.substr(0, 39) + "/", Check::encoding},
        {"an equals sign", "30." + characters.substr(0, 39) + "=", Check::encoding},
        {"a space", "30." + characters.substr(0, 39) + " ", Check::encoding},
        {"a line break", "30." + characters.substr(0, 20) + "\n" + characters.substr(21), Check::encoding},
        {"a byte above 127", "30." + characters.substr(0, 39) + "\xc3", Check::encoding},
        // The text ends at its first NUL: the characters no longer fill the count.
        {"a NUL inside", "30." + characters.substr(0, 20) + std::string(1, '\0') + characters.substr(21), Check::form},
    };
    for (const auto& c : cases)
    {
        const auto decoded = decode(c.text);
        EXPECT_FALSE(decoded.has_value()) << c.what;
        EXPECT_EQ(decoded.problem().check(), c.check) << c.what << ": " << decoded.problem().describe();
        EXPECT_TRUE(decoded.problem().describe().isNotEmpty()) << c.what;
    }
    EXPECT_FALSE(JuceBase64::decode(nullptr, 10, noLimit).has_value());
}

// JUCE's decoder reads the count into an int: a count beyond INT_MAX is refused for its size whatever limit the
// caller gives (a limit of SIZE_MAX included), before the characters are looked at. Texts that long cannot be
// made here, so the check that refuses them is what tells.
TEST(JuceBase64, ACountBeyondTheIntJucesDecoderReadsItIntoIsRefusedForItsSize)
{
    struct Case
    {
        std::string count;
        Check check;
    };
    const Case cases[] = {{"2147483647", Check::form}, {"2147483648", Check::size}, {"9999999999", Check::size}};
    for (const auto& c : cases)
    {
        const auto decoded = decode(c.count + ".AAAA", std::numeric_limits<std::size_t>::max());
        EXPECT_FALSE(decoded.has_value()) << c.count;
        EXPECT_EQ(decoded.problem().check(), c.check) << c.count << ": " << decoded.problem().describe();
    }
}

// The bounded JSON reader against JUCE's own parser, on texts that one survives: the same values, members in the
// same order, numbers of the same kinds. Every limit is an exact boundary, refused by the check that names it;
// the answers that took JUCE's parser down (65,536 '[' in a 64 KiB answer) or held it up (objects nested 10,000
// deep) are refused, and texts that are not strict JSON are refused whole.
#include "jp/readers/SafeJsonReader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>

using vq::jp::SafeJsonReader;
using Check = vq::jp::ReadProblem::Check;

namespace {

// Hands the reader an explicit byte count taken from size(), so a text is measured by its length
// and any NUL byte inside it is part of the input.
vq::jp::ReadResult<juce::var> parse(const std::string& text)
{
    return SafeJsonReader::parse(text.data(), text.size());
}

// Appends piece once per repetition; a count of zero or less gives an empty string, and
// repeated("]", 3) gives "]]]".
std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** Arrays (or objects, each holding one member "a") nested `depth` deep around an empty one. */
std::string nested(int depth, bool objects = false)
{
    // Both forms count the innermost empty value as one level: nested(2) is "[[]]", nested(2,
    // true) is {"a":{}}, and a depth of 1 gives "[]" or "{}".
    return objects ? repeated("{\"a\":", depth - 1) + "{}" + repeated("}", depth - 1)
                   : repeated("[", depth) + repeated("]", depth);
}

/** An object of `count` members named m0, m1, … */
std::string members(int count)
{
    // members(2) gives {"m0":0,"m1":1}; the comma goes only before members after the first, and a
    // count of 0 gives "{}". Every name differs, so none repeats.
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

/** Random JSON of every kind of value, nested a few levels, which JUCE's parser reads as JSON says. */
class JsonGenerator
{
public:
    // Seeding juce::Random makes each seed give the same text on every run, so a failing seed can
    // be replayed.
    explicit JsonGenerator(int seed) : random(seed) {}

    std::string value(int depth)
    {
        // Below depth 4 the draw covers nine cases, arrays (7) and objects (default) among them;
        // from depth 4 on only the seven scalar cases remain, so containers stop after four
        // levels. Strings take three of the cases.
        switch (random.nextInt(depth < 4 ? 9 : 7))
        {
        case 0:
            return "null";
        case 1:
            return random.nextBool() ? "true" : "false";
        case 2:
            // Shifting a random 64-bit value right by 0 to 63 bits spreads magnitudes from the
            // full 64-bit range down to 0 or -1, so values of int size and of int64 size both
            // occur.
            return std::to_string(random.nextInt64() >> random.nextInt(64));
        case 3:
        {
            static const char* const numbers[] = {"0", "-0", "1.5", "-0.25", "1e10", "2.5E-3", "123456.75", "-1e300"};
            return numbers[random.nextInt(8)];
        }
        case 4:
        case 5:
        case 6:
            return string();
        case 7:
        {
            std::string text = "[";
            // The body runs nextInt(5) times, 0 to 4; the separator is added only while i is still
            // above zero, so the last element has none and a count of zero gives "[]".
            for (int i = random.nextInt(5); --i >= 0;)
                text += value(depth + 1) + (i > 0 ? ", " : "");
            return text + "]";
        }
        default:
        {
            std::string text = "{";
            for (int i = random.nextInt(5); --i >= 0;)
                text += string() + " : " + value(depth + 1) + (i > 0 ? ",\n" : "");
            return text + "}";
        }
        }
    }

private:
    std::string string()
    {
        static const char* const pieces[] = {"a",
                                             "linux",
                                             "3.11.0",
                                             "\\\"",
                                             "\\\\",
                                             "\\/",
                                             "\\n",
                                             "\\t",
                                             "\\r",
                                             "\\b",
                                             "\\f",
                                             "\\u00e9",
                                             "\\u4E2D",
                                             "<br>",
                                             "\xc3\xa9",
                                             " ",
                                             "\xf0\x9f\x8e\xb5",
                                             "\\u0041",
                                             "orvane3plugin"};
        std::string text = "\"";
        // nextInt({1, 6}) draws 1 to 5 pieces, so a generated string is never empty; that matters
        // for member names, since an empty name is refused as Check::form further down.
        for (int i = random.nextInt({1, 6}); --i >= 0;)
            text += pieces[random.nextInt(static_cast<int>(std::size(pieces)))];
        return text + "\"";
    }

    juce::Random random;
};

} // namespace

TEST(SafeJsonReader, ReadsWhatJucesParserReadsAsItReadsIt)
{
    // Even seeds build an object with members m0 to m5 and odd seeds an array of six values, so
    // each top-level container is covered 150 times.
    for (int seed = 0; seed < 300; ++seed)
    {
        JsonGenerator generator(seed);
        std::string text = seed % 2 == 0 ? "{" : "[";
        for (int i = 0; i < 6; ++i)
            text += (i > 0 ? ", " : "") + (seed % 2 == 0 ? "\"m" + std::to_string(i) + "\": " : std::string()) +
                    generator.value(0);
        text += seed % 2 == 0 ? "}" : "]";
        const auto ours = parse(text);
        // Stopping here prints the text and the reader's own description of why it refused.
        ASSERT_TRUE(ours.has_value()) << text << ": " << ours.problem().describe();
        const auto juces = juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        // Both results are written back by JUCE's writer with the same flag, so a difference in
        // any value, member order or number written shows up as different text.
        EXPECT_EQ(juce::JSON::toString(*ours, true), juce::JSON::toString(juces, true)) << text;
    }

    // Numbers of JUCE's kinds: an int while the magnitude fits 31 bits, an int64 beyond, a double past that.
    const auto numbers = parse("[2147483647, -2147483647, 2147483648, -2147483648, 9223372036854775807, "
                               "-9223372036854775808, 18446744073709551615, 1.0, 7e2]");
    ASSERT_TRUE(numbers.has_value());
    const auto& array = *numbers->getArray();
    // By magnitude: 2147483647 and -2147483647 fit 31 bits and are ints; 2147483648 and
    // -2147483648 do not and become int64; the int64 extremes stay int64; 18446744073709551615 is
    // past int64, and 1.0 and 7e2 carry a fraction or exponent, so these three are doubles.
    const bool isInt[] = {true, true, false, false, false, false, false, false, false};
    const bool isInt64[] = {false, false, true, true, true, true, false, false, false};
    for (int i = 0; i < array.size(); ++i)
    {
        EXPECT_EQ(array[i].isInt(), isInt[i]) << i;
        EXPECT_EQ(array[i].isInt64(), isInt64[i]) << i;
        EXPECT_EQ(array[i].isDouble(), !isInt[i] && !isInt64[i]) << i;
    }
    // The magnitude 2^63 of this value is one beyond the int64 maximum, so this shows the most
    // negative int64 is kept exactly rather than as a double.
    EXPECT_EQ(static_cast<juce::int64>(array[5]), std::numeric_limits<juce::int64>::min());

    // A name given twice: the later value, at the place of the first (as JUCE's object keeps it).
    const auto twice = parse("{\"a\": 1, \"b\": 2, \"a\": 3}");
    ASSERT_TRUE(twice.has_value());
    const auto& properties = twice->getDynamicObject()->getProperties();
    // Two names, not three: the repeated "a" replaced its value in place, and getName(0) being "a"
    // shows it kept the first position.
    ASSERT_EQ(properties.size(), 2);
    EXPECT_EQ(properties.getName(0).toString(), "a");
    EXPECT_EQ(static_cast<int>(properties.getValueAt(0)), 3);
    // A surrogate pair is one character (JUCE's parser writes each half on its own); a value alone at the top.
    EXPECT_EQ(parse("\"\\ud83c\\udfb5\"").valueOr({}).toString(), juce::String::fromUTF8("\xf0\x9f\x8e\xb5"));
}

TEST(SafeJsonReader, EveryLimitIsAnExactBoundaryRefusedByItsCheck)
{
    struct Case
    {
        const char* what;
        std::string atLimit, beyond;
        Check check;
    };
    // Builds an array of `objects` objects of `each` members, so members add up across objects
    // while each object stays small.
    const auto membersOver = [](int objects, int each) {
        std::string text = "[";
        for (int i = 0; i < objects; ++i)
            text += (i > 0 ? "," : "") + members(each);
        return text + "]";
    };
    // Each case pairs a text at the limit with one a step past it and names the check expected to
    // refuse the second. For "members in all" a one-member object goes in front, substr(1)
    // dropping the second text's '[', so only the total grows by one. For "bytes" the two quotes
    // plus maxBytes - 2 letters give exactly maxBytes bytes.
    const Case cases[] = {
        {"arrays nested", nested(SafeJsonReader::maxDepth), nested(SafeJsonReader::maxDepth + 1), Check::depth},
        {"objects nested", nested(SafeJsonReader::maxDepth, true), nested(SafeJsonReader::maxDepth + 1, true),
         Check::depth},
        {"members of one object", members(SafeJsonReader::maxMembers), members(SafeJsonReader::maxMembers + 1),
         Check::count},
        {"members in all", membersOver(4, SafeJsonReader::maxMembers / 4),
         "[" + members(1) + "," + membersOver(4, SafeJsonReader::maxMembers / 4).substr(1), Check::count},
        {"bytes", "\"" + std::string(SafeJsonReader::maxBytes - 2, 'x') + "\"",
         "\"" + std::string(SafeJsonReader::maxBytes - 1, 'x') + "\"", Check::size},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto accepted = parse(c.atLimit);
        EXPECT_TRUE(accepted.has_value()) << accepted.problem().describe();
        const auto beyond = parse(c.beyond);
        EXPECT_FALSE(beyond.has_value());
        // The refusal must come from the named check, so a limit reached through some other check
        // would fail here.
        EXPECT_EQ(beyond.problem().check(), c.check) << beyond.problem().describe();
    }
}

TEST(SafeJsonReader, HostileAnswersAreRefusedAndLargeOnesRead)
{
    constexpr std::size_t answerBytes = 64 * 1024;
    struct Case
    {
        const char* what;
        std::string text;
        Check check; // none: read
    };
    // All 65,536 '[' stay open, so the depth check must refuse before the end. The numbers piece
    // is 21 bytes; 65,536 / 21 = 3,120 copies less one leave room for "[" and "0]", giving 65,502
    // bytes. Check::none marks a case that must be read.
    const Case cases[] = {
        // A stack overflow in JUCE's parser, on whatever thread parses the answer.
        {"65,536 '['", std::string(answerBytes, '['), Check::depth},
        // Seconds in JUCE's parser, growing with the square of the depth.
        {"objects nested 10,000 deep", nested(10000, true), Check::depth},
        {"arrays nested 10,000 deep and closed", nested(10000), Check::depth},
        {"64 KiB of numbers", "[" + repeated("-1.5e-7,123456789012,", int(answerBytes / 21) - 1) + "0]", Check::none},
        {"64 KiB of strings", "[" + repeated("\"abcdefgh\",", int(answerBytes / 11) - 1) + "\"\"]", Check::none},
        {"64 KiB of escapes", "[\"" + repeated("\\u00e9\\n\\\"\\ud83c\\udfb5", int(answerBytes / 24) - 1) + "\"]",
         Check::none},
        {"1024 members in objects of 16",
         "[" +
             [] {
                 std::string objects;
                 for (int i = 0; i < 64; ++i)
                     objects += (i > 0 ? "," : "") + members(16);
                 return objects;
             }() +
             "]",
         Check::none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Keeping every text within the answer size means a refusal below comes from the check
        // each case names, not from size.
        ASSERT_LE(c.text.size(), answerBytes);
        const auto result = parse(c.text);
        EXPECT_EQ(result.has_value(), c.check == Check::none) << result.problem().describe();
        // On success the problem's check is Check::none, so this line covers accepted and refused
        // cases alike.
        EXPECT_EQ(result.problem().check(), c.check);
    }
}

TEST(SafeJsonReader, WhatIsNotStrictJsonIsRefusedWhole)
{
    struct Case
    {
        const char* what;
        std::string text;
        Check check;
    };
    const Case cases[] = {
        {"nothing", "", Check::size},
        {"white space", "  \n", Check::form},
        {"text after the value", "{\"a\": 1} x", Check::form},
        {"a second value", "[1][2]", Check::form},
        {"a cut object", "{\"orvane3plugin\": {\"linux\": ", Check::form},
        {"single quotes", "{'a': 1}", Check::form},
        {"a comment", "[1 /* one */]", Check::form},
        {"a comma at the end", "[1,]", Check::form},
        {"a leading zero", "[01]", Check::form},
        {"NaN", "[NaN]", Check::form},
        {"a name without quotes", "{a: 1}", Check::form},
        {"a lone surrogate", "[\"\\ud800\"]", Check::form},
        {"a control character in a string", "[\"a\tb\"]", Check::form},
        {"text that is not UTF-8", "[\"\xff\"]", Check::form},
        {"an HTML page", "<html>not found</html>", Check::form},
        {"a NUL character in a string", "[\"a\\u0000b\"]", Check::encoding},
        {"a NUL character in a member name", "{\"orvane3plugin\\u0000x\": {}}", Check::encoding},
        {"an empty member name", "{\"\": 1}", Check::form},
    };
    for (const auto& c : cases)
    {
        const auto result = parse(c.text);
        EXPECT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.problem().check(), c.check) << c.what << ": " << result.problem().describe();
        EXPECT_TRUE(result.problem().describe().isNotEmpty()) << c.what;
    }
    // A syntax error says where.
    EXPECT_EQ(parse("[1, x]").problem().byte(), 5);
}

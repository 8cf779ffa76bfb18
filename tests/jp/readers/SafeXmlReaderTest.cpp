// The bounded XML reader against JUCE's own writer and parser: what JUCE writes parses to the elements JUCE's
// parser makes of it; every limit is an exact boundary, refused by the check that names it; what JUCE's parser
// cannot survive when it reads a text again (deep markup hidden where the tree has none, references, processing
// instructions, text beside elements) is found before JUCE sees the text.
#include "jp/readers/SafeXmlReader.h"

#include <gtest/gtest.h>

#include <string>

using vq::jp::SafeXmlReader;
using Check = vq::jp::ReadProblem::Check;

namespace {

// Fields in order: bytes (1 MiB), nesting levels, nodes, attributes of one element, attributes in
// all; the size test below builds the same shape with its own byte count.
constexpr SafeXmlReader::Limits limits{1 << 20, 8, 100, 8, 50};

// Joins `times` copies of `piece`; zero or fewer gives an empty string.
std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Every opening tag first, then every closing one: nested(2) is "<a><a></a></a>", 6 + 8 = 14
// bytes.
std::string nested(int depth)
{
    return repeated("<a>", depth) + repeated("</a>", depth);
}

vq::jp::ReadResult<std::unique_ptr<juce::XmlElement>> parse(const std::string& text,
                                                            const SafeXmlReader::Limits& l = limits)
{
    // Passing pointer and length, not a C string, lets texts with an embedded NUL reach the reader
    // whole.
    return SafeXmlReader::parse(text.data(), text.size(), l);
}

} // namespace

TEST(SafeXmlReader, WhatJuceWritesParsesAsJuceParsesIt)
{
    juce::XmlElement root("PROPERTIES");
    auto* value = root.createNewChildElement("VALUE");
    value->setAttribute("name", "text");
    // XML's special characters, two- and four-byte UTF-8 sequences, and text shaped like a CDATA
    // end and a DOCTYPE, so JUCE's writer must escape all of it and the reader must restore it
    // exactly.
    value->setAttribute("val", "<&>\"' \xc3\xa9 \xf0\x9f\x8e\xb5 ]]> <!DOCTYPE x>");
    auto* setup = root.createNewChildElement("VALUE");
    setup->setAttribute("name", "nested");
    setup->createNewChildElement("DEVICESETUP")->createNewChildElement("MIDIINPUT")->setAttribute("name", "x");
    root.createNewChildElement("TEXT")->addTextElement("a < b & c");
    // Both the indented default and the single-line format, so white space JUCE writes between
    // elements must not change the tree.
    for (const auto& format : {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine()})
    {
        const auto text = root.toString(format);
        const auto result = SafeXmlReader::parse(text, limits);
        ASSERT_TRUE(result.has_value()) << result.problem().describe();
        // The false argument makes attribute order count: the reader's tree must match JUCE's
        // parse of the same text and the tree that was written.
        EXPECT_TRUE((*result)->isEquivalentTo(juce::parseXML(text).get(), false));
        EXPECT_TRUE((*result)->isEquivalentTo(&root, false));
    }
    // A byte-order mark, a declaration, comments, text around comments and CDATA are XML JUCE reads; children
    // keep their order.
    const std::string marked =
        "\xef\xbb\xbf<?xml version=\"1.0\"?><!-- c --><a>x<!--<c>-->y<![CDATA[<b>]]><![CDATA[]]><e/>&amp;</a>";
    const auto result = parse(marked);
    ASSERT_TRUE(result.has_value()) << result.problem().describe();
    // JUCE's parser gets the text after the three byte-order-mark bytes, decoded as UTF-8.
    const auto juces = juce::parseXML(juce::String::fromUTF8(marked.data() + 3));
    ASSERT_NE(juces, nullptr);
    EXPECT_TRUE((*result)->isEquivalentTo(juces.get(), false));
    // The child count and the joined text show the reader keeps JUCE's children in order and drops
    // the comment along with the markup inside it.
    EXPECT_EQ((*result)->getNumChildElements(), 5);
    EXPECT_EQ((*result)->getAllSubText(), "xy<b>&");
}

TEST(SafeXmlReader, EveryLimitIsAnExactBoundaryRefusedByItsCheck)
{
    // An input exactly at one limit, which must be accepted, and one just past it, which must be
    // refused by `check`.
    struct Case
    {
        const char* what;
        std::string atLimit, beyond;
        Check check;
    };
    // limits: 8 levels, 100 nodes, 8 attributes in one element, 50 in all.
    const auto attributes = [](int count, int first = 0) {
        std::string text;
        for (int i = first; i < first + count; ++i)
            text += " a" + std::to_string(i) + "=\"\"";
        return text;
    };
    // Node counts include the root: 1 + 99 elements = 100; 1 + 49 × (element + text) + 1 element =
    // 100, while 50 pairs give 101; 50 one-attribute elements use the whole attribute budget, and
    // their 51 nodes stay under 100.
    const Case cases[] = {
        {"levels (the document element counts)", nested(8), nested(9), Check::depth},
        {"elements", "<r>" + repeated("<e/>", 99) + "</r>", "<r>" + repeated("<e/>", 100) + "</r>", Check::count},
        {"text nodes, one per run between elements", "<r>" + repeated("<e/>t", 49) + "<e/></r>",
         "<r>" + repeated("<e/>t", 50) + "</r>", Check::count},
        {"CDATA sections, even empty ones", "<r>" + repeated("<![CDATA[]]>", 99) + "</r>",
         "<r>" + repeated("<![CDATA[]]>", 100) + "</r>", Check::count},
        {"attributes of one element", "<r" + attributes(8) + "/>", "<r" + attributes(9) + "/>", Check::count},
        {"attributes in all", "<r>" + repeated("<e a=\"\"/>", 50) + "</r>",
         "<r>" + repeated("<e a=\"\"/>", 51) + "</r>", Check::count},
    };
    for (const auto& c : cases)
    {
        // Labels any failure inside this loop with the case's description.
        SCOPED_TRACE(c.what);
        // Every case uses the shared `limits`, so each text is built to touch only one of them.
        const auto accepted = parse(c.atLimit);
        EXPECT_TRUE(accepted.has_value()) << accepted.problem().describe();
        const auto refused = parse(c.beyond);
        EXPECT_FALSE(refused.has_value());
        EXPECT_EQ(refused.problem().check(), c.check) << refused.problem().describe();
    }
    // White space between elements makes no node; comments neither.
    EXPECT_TRUE(parse("<r>" + repeated("<e/> <!-- c --> ", 99) + "</r>").has_value());
    // Size.
    const auto text = nested(2);
    // nested(2) is 14 bytes: a limit of 14 accepts it, and 13 refuses it with the message below.
    EXPECT_TRUE(parse(text, {text.size(), 8, 100, 8, 50}).has_value());
    const auto tooLarge = parse(text, {text.size() - 1, 8, 100, 8, 50});
    EXPECT_EQ(tooLarge.problem().check(), Check::size);
    EXPECT_EQ(tooLarge.problem().describe(), "larger than 13 bytes");
}

TEST(SafeXmlReader, WhatIsNotWellFormedOrNotJucesIsRefusedWholeSayingWhereAndWhy)
{
    struct Case
    {
        const char* what;
        std::string text;
        Check check;
        const char* problem;
    };
    // Each entity expands eight times into the next, yet the expected problem sits at byte 0: the
    // DOCTYPE is refused before anything is expanded.
    const std::string laughs = "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><l>&c;&c;&c;&c;</l>";
    const Case cases[] = {
        {"100000 nested elements", nested(100000), Check::depth, "elements nested too deeply at byte 24"},
        {"entities that expand", laughs, Check::form, "a document type or other declaration at byte 0"},
        {"an external entity", "<!DOCTYPE a SYSTEM \"/dev/zero\"><a>&x;</a>", Check::form,
         "a document type or other declaration at byte 0"},
        {"an unknown entity", "<a>&x;</a>", Check::form, "an unknown entity at byte 3"},
        {"a reference to NUL", "<a>&#0;</a>", Check::form, "an invalid character reference at byte 3"},
        {"a processing instruction inside an element", "<a>x<?pi?>text</a>", Check::form,
         "a declaration inside an element at byte 4"},
        {"a stray continuation byte", "<a>\x80</a>", Check::encoding, "not UTF-8 text"},
        {"a NUL", std::string("<a>\0</a>", 8), Check::encoding, "a NUL byte at byte 3"},
        {"an unclosed element", "<a><b></a>", Check::form, "a mismatched closing tag at byte 6"},
        {"an attribute twice", "<a b=\"1\" b=\"2\"/>", Check::form, "an attribute given twice at byte 9"},
        {"a '<' in an attribute", "<a b=\"<\"/>", Check::form, "a '<' inside an attribute value at byte 6"},
        {"text without elements", "just text", Check::form, "no root element at byte 0"},
        {"a second root", "<a/><b/>", Check::form, "text after the root element at byte 4"},
        {"a name JUCE refuses", "<a><1b/></a>", Check::form, "an invalid name at byte 4"},
        {"nothing", "", Check::size, "empty"},
    };
    for (const auto& c : cases)
    {
        // Node and attribute limits are raised to 4096 so that depth, form, encoding and size
        // alone decide these cases; depth 8 stops the deep case at byte 24, where the ninth "<a>"
        // begins after eight three-byte tags.
        const auto result = parse(c.text, {1 << 20, 8, 4096, 8, 4096});
        EXPECT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.problem().check(), c.check) << c.what;
        EXPECT_EQ(result.problem().describe(), c.problem) << c.what;
    }
}

TEST(SafeXmlReader, WhatJucesOwnParserCannotSurviveIsFoundInEveryByte)
{
    // The first value bounds elements (50 pass, 200 fail), the second references in one attribute
    // (10 pass, 11 fail).
    constexpr SafeXmlReader::JuceLimits juceLimits{100, 10};
    struct Case
    {
        const char* what;
        std::string text;
        // An empty string here is compared with what describe() returns.
        const char* problem; // empty: JUCE's parser survives it
    };
    const Case cases[] = {
        {"nothing", "", ""},
        {"markup as the limit allows", nested(50), ""},
        // JUCE starts over after an XML declaration it finds anywhere: markup inside a comment becomes elements.
        {"markup beyond the limit, in a comment", "<r><!-- " + repeated("<a>", 200) + " --></r>", "too many elements"},
        {"a declaration in a comment, after which JUCE starts over",
         "<r><!-- <?xml version=\"1.0\"?>" + repeated("<a>", 20) + " --></r>", "a processing instruction"},
        {"references as the limit allows", "<r a=\"" + repeated("&lt;", 10) + "\"/>", ""},
        {"an attribute of many references, which JUCE copies whole for each", "<r a=\"" + repeated("&lt;", 11) + "\"/>",
         "too many references"},
        {"a DOCTYPE inside CDATA", "<r><![CDATA[<!DOCTYPE r [<!ENTITY e \"x\">]>]]></r>",
         "a declaration (DOCTYPE or ENTITY)"},
        {"a processing instruction followed by text, on which JUCE's parser loops for ever",
         "<?xml version=\"1.0\"?><a>x<?pi?>text</a>", "a processing instruction"},
    };
    // problemForJuce works on the raw bytes rather than a parsed tree, which is how it finds
    // markup hidden inside comments and CDATA.
    for (const auto& c : cases)
        EXPECT_EQ(SafeXmlReader::problemForJuce(c.text.data(), c.text.size(), juceLimits).describe(), c.problem)
            << c.what;

    // Text beside elements, which JUCE's single-line writer cannot write, in the tree the reader made.
    for (const auto& [text, mixed] : {std::pair<std::string, bool>{"<a><v>text<b><c/></b></v></a>", true},
                                      {"<a><v>text</v><w><b/></w></a>", false}})
    {
        const auto result = parse(text);
        ASSERT_TRUE(result.has_value()) << text;
        // hasMixedContent looks at the tree the reader built, not at the text.
        EXPECT_EQ(SafeXmlReader::hasMixedContent(**result), mixed) << text;
    }
}

// The bounded XML reader against JUCE's own writer and parser: what JUCE writes parses to the same elements;
// nesting far beyond any stack, entity declarations and text that is no UTF-8 are refused before JUCE's parser
// runs; the limits are exact boundaries.
#include "jp/readers/SafeXmlReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vq::jp::SafeXmlReader;

namespace {

constexpr SafeXmlReader::Limits limits{1 << 20, 100, 100, 8};

std::string nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

SafeXmlReader::Result parse(const std::string& text, const SafeXmlReader::Limits& l = limits)
{
    return SafeXmlReader::parse(text.data(), text.size(), l);
}

} // namespace

TEST(SafeXmlReader, WhatJuceWritesParsesAsJuceParsesIt)
{
    juce::XmlElement root("PROPERTIES");
    auto* value = root.createNewChildElement("VALUE");
    value->setAttribute("name", "text");
    value->setAttribute("val", "<&>\"' \xc3\xa9 \xf0\x9f\x8e\xb5 ]]> <!DOCTYPE x>");
    auto* setup = root.createNewChildElement("VALUE");
    setup->setAttribute("name", "nested");
    setup->createNewChildElement("DEVICESETUP")->createNewChildElement("MIDIINPUT")->setAttribute("name", "x");
    root.createNewChildElement("TEXT")->addTextElement("a < b & c");
    for (const auto& format : {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine()})
    {
        const auto text = root.toString(format);
        const auto result = SafeXmlReader::parse(text, limits);
        ASSERT_NE(result.element, nullptr) << result.problem;
        EXPECT_TRUE(result.element->isEquivalentTo(juce::parseXML(text).get(), false));
        EXPECT_TRUE(result.element->isEquivalentTo(&root, false));
    }
    // A byte-order mark, comments and CDATA are XML JUCE reads.
    const auto marked = parse("\xef\xbb\xbf<?xml version=\"1.0\"?><!-- c --><a><![CDATA[<b>]]><!--<c>--></a>");
    ASSERT_NE(marked.element, nullptr) << marked.problem;
    EXPECT_EQ(marked.element->getAllSubText(), "<b>");
}

TEST(SafeXmlReader, LimitsAreExactBoundaries)
{
    // Depth: the document element counts.
    EXPECT_NE(parse(nested(8)).element, nullptr);
    EXPECT_EQ(parse(nested(9)).problem, "nested too deeply");
    // Elements: every '<' counts, closing tags and comments too.
    const SafeXmlReader::Limits wide{1 << 20, 8, 100, 8};
    EXPECT_NE(parse(nested(4), wide).element, nullptr);
    EXPECT_EQ(parse(nested(4) + "<!---->", wide).problem, "too many elements");
    // References: entities and numeric character references alike.
    const SafeXmlReader::Limits few{1 << 20, 100, 3, 8};
    EXPECT_NE(parse("<a b=\"&lt;&#62;\">&amp;</a>", few).element, nullptr);
    EXPECT_EQ(parse("<a b=\"&lt;&#62;\">&amp;&quot;</a>", few).problem, "too many references");
    // Size.
    const auto text = nested(2);
    EXPECT_NE(parse(text, {text.size(), 100, 100, 8}).element, nullptr);
    EXPECT_EQ(parse(text, {text.size() - 1, 100, 100, 8}).problem, "too large");
}

TEST(SafeXmlReader, WhatJucesParserCannotSurviveIsRefusedFirst)
{
    struct Case
    {
        const char* what;
        std::string text;
        juce::String problem;
    };
    const std::string laughs = "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><l>&c;&c;&c;&c;</l>";
    const std::string quadratic = "<a b=\"" + std::string(100000, 'x') + [] {
        std::string references;
        for (int i = 0; i < 100000; ++i)
            references += "&lt;";
        return references;
    }() + "\"/>";
    const Case cases[] = {
        {"100000 nested elements", nested(100000), "too many elements"},
        {"an attribute of 100000 references, which JUCE copies whole for each", quadratic, "too many references"},
        {"entities that expand", laughs, "a declaration (DOCTYPE or ENTITY)"},
        {"an external entity", "<!DOCTYPE a SYSTEM \"/dev/zero\"><a>&x;</a>", "a declaration (DOCTYPE or ENTITY)"},
        {"an entity that expands to elements", "<!DOCTYPE a [<!ENTITY e \"<b><b><b>\">]><a>&e;</a>",
         "a declaration (DOCTYPE or ENTITY)"},
        {"a processing instruction followed by text, on which JUCE's parser loops for ever",
         "<?xml version=\"1.0\"?><a>x<?pi?>text</a>", "a processing instruction"},
        {"text followed by an element with a child, which JUCE's single-line writer cannot write",
         "<a><v>text<b><c/></b></v></a>", "text beside elements"},
        {"a stray continuation byte", "<a>\x80</a>", "not UTF-8 text"},
        {"a NUL", std::string("<a>\0</a>", 8), "not UTF-8 text"},
        {"an unclosed element", "<a><b></a>", "not well-formed XML"},
        {"text without elements", "just text", "not well-formed XML"},
        {"nothing", "", "empty"},
    };
    for (const auto& c : cases)
    {
        const auto result = parse(c.text, {1 << 20, 4096, 4096, 8});
        EXPECT_EQ(result.element, nullptr) << c.what;
        EXPECT_EQ(result.problem, c.problem) << c.what;
    }
}

TEST(SafeXmlReader, DepthOfADeepTreeNeedsNoDeepStack)
{
    juce::XmlElement root("a");
    std::vector<juce::XmlElement*> chain{&root};
    for (int i = 1; i < 100000; ++i)
        chain.push_back(chain.back()->createNewChildElement("a"));
    EXPECT_EQ(SafeXmlReader::depthOf(root), 100000);
    // JUCE's destructor recurses: the chain is taken apart from the bottom.
    while (chain.size() > 1)
    {
        auto* child = chain.back();
        chain.pop_back();
        chain.back()->removeChildElement(child, true);
    }
}

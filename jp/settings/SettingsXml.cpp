#include "jp/settings/SettingsXml.h"

#include "jp/readers/Utf8.h"

#include <cstring>
#include <memory>
#include <string>

namespace vq::jp {
namespace {

bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** The ASCII characters JUCE's reader takes into a name. */
bool isAsciiNameCharacter(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

/** The characters JUCE's XML writer writes as they are. */
bool isWrittenAsItIs(juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c < 0x80 && std::strchr(" .,;:-()_+=?!$#@[]/|*%~{}'\\", static_cast<int>(c)) != nullptr && c != 0);
}

/** Text as JUCE's XML writer escapes it (line ends too in attribute values). */
void writeEscaped(juce::MemoryOutputStream& out, const juce::String& text, bool escapeLineEnds)
{
    for (auto t = text.getCharPointer(); !t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        if (isWrittenAsItIs(c))
            out << static_cast<char>(c);
        else if (c == '&')
            out << "&amp;";
        else if (c == '"')
            out << "&quot;";
        else if (c == '>')
            out << "&gt;";
        else if (c == '<')
            out << "&lt;";
        else if ((c == '\n' || c == '\r') && !escapeLineEnds)
            out << static_cast<char>(c);
        else
            out << "&#" << static_cast<int>(c) << ';';
    }
}

void writeSingleLine(juce::MemoryOutputStream& out, const juce::XmlElement& node)
{
    if (node.isTextElement())
    {
        writeEscaped(out, node.getText(), false);
        return;
    }
    out << '<' << node.getTagName();
    for (int i = 0; i < node.getNumAttributes(); ++i)
    {
        out << ' ' << node.getAttributeName(i) << "=\"";
        writeEscaped(out, node.getAttributeValue(i), true);
        out << '"';
    }
    if (node.getFirstChildElement() == nullptr)
    {
        out << "/>";
        return;
    }
    out << '>';
    for (auto* child = node.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        writeSingleLine(out, *child);
    out << "</" << node.getTagName() << '>';
}

/**
 * A recursive-descent parser over checked UTF-8 without NUL bytes that builds
 * JUCE's own element tree, so the keys come out of it exactly as
 * PropertiesFile takes them. Recursion is one level per element, at most
 * maxDepth; every step moves forward, so the time is linear in the bytes.
 */
class Parser
{
public:
    Parser(const char* text, std::size_t size) : start(text), p(text), end(text + size) {}

    std::unique_ptr<juce::XmlElement> document()
    {
        static const char byteOrderMark[] = "\xef\xbb\xbf";
        if (startsWith(byteOrderMark))
            p += 3;
        if (!skipMisc())
            return nullptr;
        if (startsWith("<!"))
            return fail("a document type or other declaration"), nullptr;
        if (p == end || *p != '<')
            return fail("no root element"), nullptr;
        auto root = element(1);
        if (root == nullptr || !skipMisc())
            return nullptr;
        if (p != end)
            return fail("text after the root element"), nullptr;
        return root;
    }

    juce::String problem;

private:
    bool fail(const char* what)
    {
        if (problem.isEmpty())
            problem = juce::String(what) + " at byte " + juce::String(static_cast<juce::int64>(p - start));
        return false;
    }

    bool startsWith(const char* s) const noexcept
    {
        const auto n = std::strlen(s);
        return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, s, n) == 0;
    }

    bool startsWithIgnoringCase(const char* s) const noexcept
    {
        const auto n = std::strlen(s);
        if (static_cast<std::size_t>(end - p) < n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(
                    static_cast<unsigned char>(p[i]))) != static_cast<juce::juce_wchar>(s[i]))
                return false;
        return true;
    }

    /** Moves past `terminator`, searching from here; false when it never comes. */
    bool skipPast(const char* terminator)
    {
        const auto n = std::strlen(terminator);
        for (auto* q = p; static_cast<std::size_t>(end - q) >= n; ++q)
            if (std::memcmp(q, terminator, n) == 0)
            {
                p = q + n;
                return true;
            }
        return false;
    }

    void skipSpace() noexcept
    {
        while (p < end && isSpace(*p))
            ++p;
    }

    /** White space, comments and processing instructions (the XML declaration among them). */
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith("<!--"))
            {
                p += 4;
                if (!skipPast("-->"))
                    return fail("an unclosed comment");
            }
            else if (startsWith("<?"))
            {
                p += 2;
                if (!skipPast("?>"))
                    return fail("an unclosed processing instruction");
            }
            else
                return true;
        }
    }

    /** The characters JUCE's reader takes into a name (beyond ASCII, letters and digits); JUCE's check of names. */
    bool name(juce::String& out)
    {
        const auto* first = p;
        while (p < end)
        {
            if (static_cast<unsigned char>(*p) < 0x80)
            {
                if (!isAsciiNameCharacter(*p))
                    break;
                ++p;
                continue;
            }
            // Checked UTF-8: the sequence is whole and ends before `end`.
            juce::CharPointer_UTF8 character(p);
            if (!juce::CharacterFunctions::isLetterOrDigit(character.getAndAdvance()))
                break;
            p = character.getAddress();
        }
        out = juce::String::fromUTF8(first, static_cast<int>(p - first));
        if (p == first || !juce::XmlElement::isValidXmlName(out))
            return fail("an invalid name");
        return true;
    }

    /** One entity after its '&': the five predefined ones (any case, as JUCE reads them) or a character reference. */
    bool entity(std::string& out)
    {
        ++p;
        static const struct
        {
            const char* name;
            char character;
        } predefined[] = {{"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}};
        for (const auto& e : predefined)
        {
            const auto n = std::strlen(e.name);
            if (startsWithIgnoringCase(e.name))
            {
                p += n;
                out += e.character;
                return true;
            }
        }
        if (p == end || *p != '#')
            return fail("an unknown entity");
        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;
        std::uint32_t code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(*p))
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (digit < 0 || digits >= 8)
                return fail("an invalid character reference");
            code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
        }
        if (p == end || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return fail("an invalid character reference");
        ++p;
        appendUtf8(out, code);
        return true;
    }

    bool attributeValue(juce::String& out)
    {
        const char quote = *p++;
        std::string text;
        while (p < end && *p != quote)
        {
            if (*p == '<')
                return fail("a '<' inside an attribute value");
            if (*p == '&')
            {
                if (!entity(text))
                    return false;
            }
            else
                text += *p++;
        }
        if (p == end)
            return fail("an unclosed attribute value");
        ++p;
        out = fromUtf8(text);
        return true;
    }

    std::unique_ptr<juce::XmlElement> element(int depth)
    {
        if (depth > SettingsXml::maxDepth)
            return fail("elements nested too deeply"), nullptr;
        if (++elements > SettingsXml::maxElements)
            return fail("too many elements"), nullptr;
        ++p; // '<'
        juce::String tag;
        if (!name(tag))
            return nullptr;
        auto node = std::make_unique<juce::XmlElement>(tag);
        for (;;)
        {
            const auto* beforeSpace = p;
            skipSpace();
            if (startsWith("/>"))
            {
                p += 2;
                return node;
            }
            if (p < end && *p == '>')
            {
                ++p;
                return content(*node, depth) ? std::move(node) : nullptr;
            }
            if (p == beforeSpace && beforeSpace[-1] != '"' && beforeSpace[-1] != '\'')
                return fail("a malformed tag"), nullptr;
            juce::String attribute;
            if (!name(attribute))
                return nullptr;
            skipSpace();
            if (p == end || *p != '=')
                return fail("an attribute without a value"), nullptr;
            ++p;
            skipSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return fail("an attribute value without quotes"), nullptr;
            juce::String value;
            if (!attributeValue(value))
                return nullptr;
            // JUCE takes the first of two attributes it matches to one name; one name twice is refused here.
            if (node->hasAttribute(attribute))
                return fail("an attribute given twice"), nullptr;
            node->setAttribute(attribute, value);
        }
    }

    /** Child nodes as JUCE's reader makes them, up to and including the closing tag. */
    bool content(juce::XmlElement& parent, int depth)
    {
        for (;;)
        {
            if (p == end)
                return fail("an unclosed element");
            if (startsWith("</"))
            {
                p += 2;
                juce::String tag;
                if (!name(tag))
                    return false;
                skipSpace();
                if (tag != parent.getTagName() || p == end || *p != '>')
                    return fail("a mismatched closing tag");
                ++p;
                return true;
            }
            if (startsWith("<![CDATA["))
            {
                p += 9;
                const auto* first = p;
                if (!skipPast("]]>"))
                    return fail("an unclosed CDATA section");
                // JUCE keeps every CDATA section, even an empty one.
                parent.addChildElement(juce::XmlElement::createTextElement(
                    juce::String::fromUTF8(first, static_cast<int>(p - 3 - first))));
                continue;
            }
            if (startsWith("<!--") || *p != '<')
            {
                if (!text(parent))
                    return false;
                continue;
            }
            if (startsWith("<?") || startsWith("<!"))
                return fail("a declaration inside an element");
            auto child = element(depth + 1);
            if (child == nullptr)
                return false;
            parent.addChildElement(child.release());
        }
    }

    /**
     * A run of characters, entities and comments up to the next other markup:
     * one text node when it holds anything but white space, as JUCE reads it
     * (a carriage return, alone or before a line feed, reads as a line feed).
     */
    bool text(juce::XmlElement& parent)
    {
        std::string run;
        while (p < end)
        {
            if (startsWith("<!--"))
            {
                p += 4;
                if (!skipPast("-->"))
                    return fail("an unclosed comment");
            }
            else if (*p == '<')
                break;
            else if (*p == '&')
            {
                if (!entity(run))
                    return false;
            }
            else if (*p == '\r')
            {
                run += '\n';
                ++p;
                if (p < end && *p == '\n')
                    ++p;
            }
            else
                run += *p++;
        }
        const auto decoded = fromUtf8(run);
        if (decoded.containsNonWhitespaceChars())
            parent.addChildElement(juce::XmlElement::createTextElement(decoded));
        return true;
    }

    const char* const start;
    const char* p;
    const char* const end;
    int elements = 0;
};

} // namespace

SettingsXml::Result SettingsXml::read(const void* data, std::size_t size)
{
    Result result;
    const auto* text = static_cast<const char*>(data);
    if (size > maxBytes)
        result.problem = "larger than " + juce::String(static_cast<juce::int64>(maxBytes)) + " bytes";
    else if (size == 0)
        result.problem = "empty";
    else if (std::memchr(text, 0, size) != nullptr)
        result.problem = "a NUL byte";
    else if (!isValidUtf8(text, size))
        result.problem = "not UTF-8";
    if (result.problem.isNotEmpty())
        return result;

    Parser parser(text, size);
    const auto document = parser.document();
    if (document == nullptr)
    {
        result.problem = parser.problem;
        return result;
    }
    if (!document->getTagName().equalsIgnoreCase(rootTag))
    {
        result.problem = "a root element other than " + juce::String(rootTag);
        return result;
    }
    // What juce::PropertiesFile::loadAsXml takes from the tree (tags compared as its hasTagName compares them).
    // A value held as a child is that child's single-line text, written here rather than by JUCE's writer.
    int keys = 0;
    for (auto* e = document->getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (!e->getTagName().equalsIgnoreCase(valueTag))
            continue;
        const auto name = e->getStringAttribute(nameAttribute);
        if (name.isEmpty())
            continue;
        if (++keys > maxKeys)
        {
            result.problem = "more than " + juce::String(maxKeys) + " keys";
            result.values.clear();
            return result;
        }
        const auto* first = e->getFirstChildElement();
        result.values.set(name, first != nullptr ? singleLine(*first) : e->getStringAttribute(valueAttribute));
    }
    return result;
}

juce::String SettingsXml::singleLine(const juce::XmlElement& node)
{
    juce::MemoryOutputStream out;
    writeSingleLine(out, node);
    return out.toUTF8();
}

juce::String SettingsXml::write(const juce::StringPairArray& values)
{
    juce::XmlElement document(rootTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = document.createNewChildElement(valueTag);
        e->setAttribute(nameAttribute, values.getAllKeys()[i]);
        e->setAttribute(valueAttribute, values.getAllValues()[i]);
    }
    return document.toString();
}

} // namespace vq::jp

/*
 * Reads XML text into JUCE's own element tree without handing it to JUCE's reader. parse refuses
 * empty, oversized, NUL-holding or non-UTF-8 input before a recursive-descent Parser runs, so the
 * Parser can treat every byte as checked UTF-8. The Parser walks one cursor forward through the
 * document, its elements, their contents and texts, counting nodes and attributes against the
 * caller's Limits and keeping the first problem with its byte offset. problemForJuce is a separate
 * flat scan that judges whether text may go to JUCE's reader, and hasMixedContent looks for an
 * element holding both text and element children.
 */
#include "jp/readers/SafeXmlReader.h"

#include "jp/readers/Utf8.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vq::jp {
namespace {

using Check = ReadProblem::Check;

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

// Encodes one code point as 1 to 4 UTF-8 bytes. Only entity calls it, with a nonzero code up to
// 0x10ffff outside the surrogates. For example, 0xE9 gives 0xC3 (0xC0 | 3) and then 0xA9 (0x80 |
// 0x29).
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

bool textStartsWith(const char* text, const char* end, const char* prefix) noexcept
{
    const auto length = std::strlen(prefix);
    // The length check comes first, so memcmp never reads past end. An empty prefix always
    // matches.
    return static_cast<std::size_t>(end - text) >= length && std::memcmp(text, prefix, length) == 0;
}

/** The children of one element as they are read, attached once all are there (JUCE appends after a walk). */
class Children
{
public:
    void add(std::unique_ptr<juce::XmlElement> child) { nodes.push_back(std::move(child)); }

    // Walking backwards and prepending puts the nodes in the order they were read, ahead of any
    // children the parent already had. release hands each node's ownership to the parent.
    void attachTo(juce::XmlElement& parent)
    {
        for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
            parent.prependChildElement(node->release());
        nodes.clear();
    }

private:
    std::vector<std::unique_ptr<juce::XmlElement>> nodes;
};

/**
 * A recursive-descent parser over checked UTF-8 without NUL bytes that builds JUCE's own element tree. Recursion
 * is one level per element, at most maxDepth; every step moves forward, and nodes and attributes are added in
 * bounded time, so the time is linear in the bytes.
 */
class Parser
{
public:
    // The parser keeps its own copy of the limits. p is the only cursor, and every offset in a
    // problem is measured from start.
    Parser(const char* text, std::size_t size, const SafeXmlReader::Limits& readerLimits)
        : limits(readerLimits), start(text), p(text), end(text + size)
    {}

    std::unique_ptr<juce::XmlElement> document()
    {
        // A UTF-8 byte order mark is skipped. Only comments, processing instructions and white
        // space may come before the root, and only these may come after it.
        if (startsWith("\xef\xbb\xbf"))
            p += 3;
        if (!skipMisc())
            return nullptr;
        // A DOCTYPE, or any other "<!" declaration before the root, is refused outright rather
        // than skipped.
        if (startsWith("<!"))
            return fail(Check::form, "a document type or other declaration"), nullptr;
        if (p == end || *p != '<')
            return fail(Check::form, "no root element"), nullptr;
        auto root = element(1);
        if (root == nullptr || !skipMisc())
            return nullptr;
        if (p != end)
            return fail(Check::form, "text after the root element"), nullptr;
        return root;
    }

    ReadProblem problem;

private:
    // Only the first failure is kept, so a caller that fails again while unwinding cannot
    // overwrite the real cause or its offset.
    bool fail(Check check, const juce::String& what)
    {
        if (!problem.isProblem())
            problem = ReadProblem(check, what, static_cast<juce::int64>(p - start));
        return false;
    }

    // nodes counts elements, non-blank texts and CDATA sections across the whole document. The
    // limit is exceeded on the first node past maxNodes.
    bool takeNode()
    {
        if (++nodes <= limits.maxNodes)
            return true;
        return fail(Check::count, "more than " + juce::String(limits.maxNodes) + " elements, texts and CDATA sections");
    }

    bool startsWith(const char* s) const noexcept { return textStartsWith(p, end, s); }

    // Only the input is lowercased, so s must be written in lowercase. entity's names are.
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
        // On failure p stays where it was, so the caller reports the offset of the construct's
        // opening.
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
                    return fail(Check::form, "an unclosed comment");
            }
            else if (startsWith("<?"))
            {
                p += 2;
                if (!skipPast("?>"))
                    return fail(Check::form, "an unclosed processing instruction");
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
            // A non-ASCII character ends the name unless it is a letter or digit. parse has
            // already checked the UTF-8, so the sequence is whole.
            if (!juce::CharacterFunctions::isLetterOrDigit(character.getAndAdvance()))
                break;
            p = character.getAddress();
        }
        out = juce::String::fromUTF8(first, static_cast<int>(p - first));
        // On failure p goes back to the name's start, so the reported offset points at the name.
        if (p == first || !juce::XmlElement::isValidXmlName(out))
        {
            p = first;
            return fail(Check::form, "an invalid name");
        }
        return true;
    }

    /** One entity after its '&': the five predefined ones (any case, as JUCE reads them) or a character reference. */
    bool entity(std::string& out)
    {
        // Each predefined name includes its ';'. Matching is case-insensitive, so "&AMP;" reads as
        // '&'.
        const auto* ampersand = p++;
        static const struct
        {
            const char* name;
            char character;
        } predefined[] = {{"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}};
        for (const auto& e : predefined)
            if (startsWithIgnoringCase(e.name))
            {
                p += std::strlen(e.name);
                out += e.character;
                return true;
            }
        // Every refusal puts p back on the '&', so the offset names the whole entity.
        const auto invalid = [this, ampersand](const char* what) {
            p = ampersand;
            return fail(Check::form, what);
        };
        if (p == end || *p != '#')
            return invalid("an unknown entity");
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
            // A ninth digit is refused, so code cannot overflow: eight hex digits fit 32 bits, as
            // does 99999999. For example, "&#x41;" gives 65, 'A'.
            if (digit < 0 || digits >= 8)
                return invalid("an invalid character reference");
            code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
        }
        // A reference needs a closing ';', at least one digit, and a value that is a Unicode
        // scalar: not 0, not above 0x10ffff, not a surrogate.
        if (p == end || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return invalid("an invalid character reference");
        ++p;
        appendUtf8(out, code);
        return true;
    }

    bool attributeValue(juce::String& out)
    {
        // The value runs to the same quote character that opened it, so either kind of quote may
        // appear inside the other.
        const char quote = *p++;
        std::string text;
        while (p < end && *p != quote)
        {
            if (*p == '<')
                return fail(Check::form, "a '<' inside an attribute value");
            if (*p == '&')
            {
                if (!entity(text))
                    return false;
            }
            else
                text += *p++;
        }
        if (p == end)
            return fail(Check::form, "an unclosed attribute value");
        ++p;
        out = fromUtf8(text);
        return true;
    }

    std::unique_ptr<juce::XmlElement> element(int depth)
    {
        // Depth counts from 1 for the root. A limit of N therefore allows N levels of elements.
        if (depth > limits.maxDepth)
            return fail(Check::depth, "elements nested too deeply"), nullptr;
        if (!takeNode())
            return nullptr;
        ++p; // '<'
        juce::String tag;
        if (!name(tag))
            return nullptr;
        auto node = std::make_unique<juce::XmlElement>(tag);
        for (int numAttributes = 0;;)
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
            // An attribute must follow white space, except directly after a closing quote. So "<a
            // b='1'c='2'>" is read, but "<a=...", where no space follows the tag name, is a
            // malformed tag.
            if (p == beforeSpace && beforeSpace[-1] != '"' && beforeSpace[-1] != '\'')
                return fail(Check::form, "a malformed tag"), nullptr;
            // The per-element count is checked first, so an element with too many attributes
            // reports that limit even when the document-wide count is also near its limit.
            if (++numAttributes > limits.maxAttributesPerElement)
                return fail(Check::count,
                            "more than " + juce::String(limits.maxAttributesPerElement) + " attributes in one element"),
                       nullptr;
            if (++attributes > limits.maxAttributes)
                return fail(Check::count, "more than " + juce::String(limits.maxAttributes) + " attributes"), nullptr;
            const auto* at = p;
            juce::String attribute;
            if (!name(attribute))
                return nullptr;
            skipSpace();
            if (p == end || *p != '=')
                return fail(Check::form, "an attribute without a value"), nullptr;
            ++p;
            skipSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return fail(Check::form, "an attribute value without quotes"), nullptr;
            juce::String value;
            if (!attributeValue(value))
                return nullptr;
            // JUCE takes the first of two attributes it matches to one name; one name twice is refused here. Both
            // walks are along at most maxAttributesPerElement attributes.
            if (node->hasAttribute(attribute))
            {
                // p goes back to the duplicate's name, so the offset points at the second
                // occurrence.
                p = at;
                return fail(Check::form, "an attribute given twice"), nullptr;
            }
            node->setAttribute(attribute, value);
        }
    }

    /** Child nodes as JUCE's reader makes them, up to and including the closing tag. */
    bool content(juce::XmlElement& parent, int depth)
    {
        Children children;
        for (;;)
        {
            if (p == end)
                return fail(Check::form, "an unclosed element");
            // A closing tag must repeat the parent's name exactly and may have only white space
            // before its '>'. Otherwise the offset points at "</".
            if (startsWith("</"))
            {
                const auto* closing = p;
                p += 2;
                juce::String tag;
                if (!name(tag))
                    return false;
                skipSpace();
                if (tag != parent.getTagName() || p == end || *p != '>')
                {
                    p = closing;
                    return fail(Check::form, "a mismatched closing tag");
                }
                ++p;
                // Children are attached only once the closing tag has been read, so a failed
                // element never gets partial content.
                children.attachTo(parent);
                return true;
            }
            // CDATA is checked before the comment and text cases, so its "<!" is not taken for a
            // declaration. The slice ends at p - 3, just before "]]>".
            if (startsWith("<![CDATA["))
            {
                if (!takeNode())
                    return false;
                p += 9;
                const auto* first = p;
                if (!skipPast("]]>"))
                    return fail(Check::form, "an unclosed CDATA section");
                // JUCE keeps every CDATA section, even an empty one.
                children.add(std::unique_ptr<juce::XmlElement>(juce::XmlElement::createTextElement(
                    juce::String::fromUTF8(first, static_cast<int>(p - 3 - first)))));
                continue;
            }
            // A comment inside content starts a text run. text absorbs it, so text on both sides
            // of the comment joins into one node.
            if (startsWith("<!--") || *p != '<')
            {
                if (!text(children))
                    return false;
                continue;
            }
            // Only an element start can reach this point. Processing instructions and declarations
            // inside elements are refused.
            if (startsWith("<?") || startsWith("<!"))
                return fail(Check::form, "a declaration inside an element");
            auto child = element(depth + 1);
            if (child == nullptr)
                return false;
            children.add(std::move(child));
        }
    }

    /**
     * A run of characters, entities and comments up to the next other markup: one text node when it holds
     * anything but white space, as JUCE reads it (a carriage return, alone or before a line feed, reads as a line
     * feed).
     */
    bool text(Children& children)
    {
        const auto* first = p;
        std::string run;
        while (p < end)
        {
            if (startsWith("<!--"))
            {
                p += 4;
                if (!skipPast("-->"))
                    return fail(Check::form, "an unclosed comment");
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
        // A run holding only white space, even if it came from entities or comments, adds no node
        // and uses nothing of the node budget.
        if (!decoded.containsNonWhitespaceChars())
            return true;
        const auto* after = p;
        // p goes back briefly so that a count failure reports the start of the run rather than its
        // end.
        p = first;
        if (!takeNode())
            return false;
        p = after;
        children.add(std::unique_ptr<juce::XmlElement>(juce::XmlElement::createTextElement(decoded)));
        return true;
    }

    const SafeXmlReader::Limits limits;
    const char* const start;
    const char* p;
    const char* const end;
    int nodes = 0;
    int attributes = 0;
};

} // namespace

ReadResult<std::unique_ptr<juce::XmlElement>> SafeXmlReader::parse(const char* text, std::size_t length,
                                                                   const Limits& limits)
{
    if (text == nullptr || length == 0)
        return ReadProblem(Check::size, "empty");
    if (length > limits.maxBytes)
        return ReadProblem(Check::size,
                           "larger than " + juce::String(static_cast<juce::uint64>(limits.maxBytes)) + " bytes");
    // A NUL byte is reported at its own offset. The other encoding refusals carry no offset.
    if (const auto* nul = static_cast<const char*>(std::memchr(text, 0, length)))
        return ReadProblem(Check::encoding, "a NUL byte", static_cast<juce::int64>(nul - text));
    if (!isValidUtf8(text, length))
        return ReadProblem(Check::encoding, "not UTF-8 text");

    Parser parser(text, length, limits);
    auto document = parser.document();
    if (document == nullptr)
        return parser.problem;
    return document;
}

// The text is passed as its UTF-8 bytes and their count, so it gets every check of the byte
// version.
ReadResult<std::unique_ptr<juce::XmlElement>> SafeXmlReader::parse(const juce::String& text, const Limits& limits)
{
    return parse(text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

ReadProblem SafeXmlReader::problemForJuce(const char* text, std::size_t length, const JuceLimits& limits)
{
    // No text gives no problem, so the caller decides what an empty input means.
    if (text == nullptr || length == 0)
        return {};
    // JUCE's string functions walk UTF-8 by its lead bytes and lose their place on anything else.
    if (std::memchr(text, 0, length) != nullptr || !isValidUtf8(text, length))
        return {Check::encoding, "not UTF-8 text"};
    const char* const end = text + length;
    int openings = 0, references = 0;
    bool markupSeen = false;
    // One linear pass over raw bytes, with no parsing. Every '<' counts toward maxMarkup and every
    // '&' toward maxReferences, including those inside comments, CDATA sections and attribute
    // values.
    for (const char* p = text; p < end; ++p)
    {
        if (*p == '&' && ++references > limits.maxReferences)
            return {Check::count, "too many references"};
        if (*p != '<')
            continue;
        if (++openings > limits.maxMarkup)
            return {Check::count, "too many elements"};
        if (textStartsWith(p, end, "<!") && !textStartsWith(p, end, "<!--") && !textStartsWith(p, end, "<![CDATA["))
            return {Check::form, "a declaration (DOCTYPE or ENTITY)"};
        // A processing instruction passes only as the very first markup. For example,
        // "<?xml?><a/>" passes, while "<?xml?><?x?>" and "<a/><?x?>" are refused.
        if (textStartsWith(p, end, "<?") && markupSeen)
            return {Check::form, "a processing instruction"};
        markupSeen = true;
    }
    return {};
}

bool SafeXmlReader::hasMixedContent(const juce::XmlElement& element)
{
    // An explicit stack replaces recursion, so a deeply nested tree cannot exhaust the call stack.
    // The walk stops at the first element that has both text and element children.
    std::vector<const juce::XmlElement*> pending{&element};
    while (!pending.empty())
    {
        const auto* node = pending.back();
        pending.pop_back();
        bool text = false, elements = false;
        for (const auto* child = node->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            (child->isTextElement() ? text : elements) = true;
            pending.push_back(child);
        }
        if (text && elements)
            return true;
    }
    return false;
}

} // namespace vq::jp

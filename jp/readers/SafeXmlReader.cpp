#include "jp/readers/SafeXmlReader.h"

#include "jp/readers/Utf8.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vq::jp {
namespace {

bool startsWith(const char* text, const char* end, const char* prefix) noexcept
{
    const auto length = std::strlen(prefix);
    return static_cast<std::size_t>(end - text) >= length && std::memcmp(text, prefix, length) == 0;
}

/** The first lexical check the text fails, or null. */
const char* lexicalProblem(const char* text, std::size_t length, const SafeXmlReader::Limits& limits)
{
    if (length > limits.maxBytes)
        return "too large";
    if (std::memchr(text, 0, length) != nullptr || !isValidUtf8(text, length))
        return "not UTF-8 text";
    const char* const end = text + length;
    int openings = 0, references = 0;
    bool markupSeen = false;
    for (const char* p = text; p < end; ++p)
    {
        if (*p == '&' && ++references > limits.maxReferences)
            return "too many references";
        if (*p != '<')
            continue;
        if (++openings > limits.maxElements)
            return "too many elements";
        if (startsWith(p, end, "<!") && !startsWith(p, end, "<!--") && !startsWith(p, end, "<![CDATA["))
            return "a declaration (DOCTYPE or ENTITY)";
        // JUCE's parser loops for ever on one followed by text inside an element.
        if (startsWith(p, end, "<?") && markupSeen)
            return "a processing instruction";
        markupSeen = true;
    }
    return nullptr;
}

} // namespace

SafeXmlReader::Result SafeXmlReader::parse(const char* text, std::size_t length, const Limits& limits)
{
    Result result;
    if (text == nullptr || length == 0)
    {
        result.problem = "empty";
        return result;
    }
    if (const auto* problem = lexicalProblem(text, length, limits))
    {
        result.problem = problem;
        return result;
    }
    constexpr char byteOrderMark[] = "\xef\xbb\xbf";
    if (startsWith(text, text + length, byteOrderMark))
    {
        text += 3;
        length -= 3;
    }
    auto element = juce::XmlDocument(juce::String::fromUTF8(text, static_cast<int>(length))).getDocumentElement();
    if (element == nullptr)
        result.problem = "not well-formed XML";
    else if (depthOf(*element) > limits.maxDepth)
        result.problem = "nested too deeply";
    else if (hasMixedContent(*element))
        result.problem = "text beside elements";
    else
        result.element = std::move(element);
    return result;
}

SafeXmlReader::Result SafeXmlReader::parse(const juce::String& text, const Limits& limits)
{
    return parse(text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

int SafeXmlReader::depthOf(const juce::XmlElement& element)
{
    // Depth first with a stack of its own: the tree may be as deep as maxElements.
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> pending{{&element, 1}};
    while (!pending.empty())
    {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto* child = node->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            pending.emplace_back(child, depth + 1);
    }
    return deepest;
}

bool SafeXmlReader::hasMixedContent(const juce::XmlElement& element)
{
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

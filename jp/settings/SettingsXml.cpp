#include "jp/settings/SettingsXml.h"

#include <cstring>

namespace vq::jp {
namespace {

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

} // namespace

ReadResult<juce::StringPairArray> SettingsXml::read(const void* data, std::size_t size)
{
    const auto document = SafeXmlReader::parse(static_cast<const char*>(data), size, limits);
    if (!document.has_value())
        return document.problem();
    auto values = valuesOf(**document, maxKeys);
    // Written again, every value is an escaped attribute (a text held as a child is escaped once more): what
    // could not be written within the limit would be refused when read back, and set aside.
    if (values.has_value() && static_cast<std::size_t>(write(*values).getNumBytesAsUTF8()) > maxBytes)
        return ReadProblem(ReadProblem::Check::size, "values that take more than " +
                                                         juce::String(static_cast<juce::uint64>(maxBytes)) +
                                                         " bytes written");
    return values;
}

ReadResult<juce::StringPairArray> SettingsXml::valuesOf(const juce::XmlElement& document, int mostKeys)
{
    if (!document.getTagName().equalsIgnoreCase(rootTag))
        return ReadProblem(ReadProblem::Check::content, "a root element other than " + juce::String(rootTag));
    // What juce::PropertiesFile::loadAsXml takes from the tree (tags compared as its hasTagName compares them).
    // A value held as a child is that child's single-line text, written here rather than by JUCE's writer.
    juce::StringPairArray values(false);
    int keys = 0;
    for (auto* e = document.getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (!e->getTagName().equalsIgnoreCase(valueTag))
            continue;
        const auto name = e->getStringAttribute(nameAttribute);
        if (name.isEmpty())
            continue;
        if (++keys > mostKeys)
            return ReadProblem(ReadProblem::Check::count, "more than " + juce::String(mostKeys) + " keys");
        const auto* first = e->getFirstChildElement();
        values.set(name, first != nullptr ? singleLine(*first) : e->getStringAttribute(valueAttribute));
    }
    return values;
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

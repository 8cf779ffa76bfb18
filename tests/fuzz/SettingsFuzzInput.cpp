#include "fuzz/SettingsFuzzInput.h"

#include "jp/settings/SettingsXml.h"

#include <cstring>

namespace vq::test {
namespace {

using jp::SettingsXml;

/** What juce::PropertiesFile::loadAsXml takes from the text (JUCE's reader builds the tree). */
juce::StringPairArray juceValues(const juce::String& text, bool& parsed)
{
    juce::StringPairArray values(false);
    const auto document = juce::parseXMLIfTagMatches(text, "PROPERTIES");
    parsed = document != nullptr;
    if (document != nullptr)
        for (auto* e : document->getChildWithTagNameIterator("VALUE"))
        {
            const auto name = e->getStringAttribute("name");
            // A value held as a child: its single-line text, which JUCE's own writer crashes on for some
            // shapes; the tree it is written from is JUCE's.
            if (name.isNotEmpty())
                values.set(name, e->getFirstChildElement() != nullptr
                                     ? jp::SettingsXml::singleLine(*e->getFirstChildElement())
                                     : e->getStringAttribute("val"));
        }
    return values;
}

/**
 * JUCE looks for a document type and an XML declaration anywhere in the text, comments and CDATA included; and it
 * copies an attribute's whole text at every reference in it.
 */
bool juceReadsSafely(const juce::String& text)
{
    if (text.contains("<!DOCTYPE") || text.retainCharacters("&").length() > 4096)
        return false;
    const auto declaration = text.indexOf("<?xml");
    return declaration < 0 || (declaration == text.indexOfChar('<') && text.indexOf(declaration + 1, "<?xml") < 0);
}

bool sameInOrder(const juce::StringPairArray& a, const juce::StringPairArray& b)
{
    return a.getAllKeys() == b.getAllKeys() && a.getAllValues() == b.getAllValues();
}

} // namespace

std::string settingsProblem(const std::uint8_t* data, std::size_t size)
{
    const auto result = SettingsXml::read(data, size);
    if (!result.has_value())
        return result.problem().describe().isEmpty() ? "a refused text gives no reason" : std::string();
    if (size > SettingsXml::maxBytes || result->size() > SettingsXml::maxKeys)
        return "accepted beyond a limit";

    const auto text = juce::String::createStringFromData(data, static_cast<int>(size));
    if (juceReadsSafely(text))
    {
        bool parsed = false;
        const auto reference = juceValues(text, parsed);
        if (!parsed)
            return "accepted a text JUCE does not read";
        if (!sameInOrder(reference, *result))
            return "read other values than JUCE";
    }

    const auto written = SettingsXml::write(*result);
    const auto again = SettingsXml::read(written.toRawUTF8(), written.getNumBytesAsUTF8());
    if (!again.has_value())
        return "its written form is refused: " + again.problem().describe().toStdString();
    if (!sameInOrder(*again, *result))
        return "its written form reads back otherwise";
    return {};
}

} // namespace vq::test

#include "jp/wrappers/StandaloneSettings.h"

#include "jp/settings/DamagedSettingsFile.h"
#include "jp/plugin/IPlugin.h"
#include "jp/readers/JuceBase64.h"
#include "jp/readers/RegularFile.h"
#include "jp/settings/SettingsXml.h"

#include <cmath>

namespace vq::jp {
namespace {

// The keys JUCE's Standalone holder uses.
const char* const stateKey = "filterState";
const char* const audioSetupKey = "audioSetup";

constexpr int maxBufferSize = 65536;
constexpr double maxSampleRate = 1.0e6;
constexpr int maxChannelDigits = 1024;

/** The values as JUCE's PropertiesFile loads them from its XML form. */
juce::PropertySet valuesOf(const juce::XmlElement& root)
{
    juce::PropertySet values; // key names matched in their case, as the holder's settings match them
    for (const auto* value : root.getChildWithTagNameIterator(SettingsXml::valueTag))
    {
        const auto name = value->getStringAttribute(SettingsXml::nameAttribute);
        if (name.isEmpty())
            continue;
        const auto* element = value->getFirstChildElement();
        values.setValue(name, element != nullptr
                                  ? element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                  : value->getStringAttribute(SettingsXml::valueAttribute));
    }
    return values;
}

bool isWholeNumberUpTo(const juce::String& text, int largest)
{
    return text.length() >= 1 && text.length() <= 9 && text.containsOnly("0123456789") && text.getIntValue() >= 1 &&
           text.getIntValue() <= largest;
}

bool isSoundDeviceSetup(const juce::XmlElement& setup)
{
    if (!setup.hasTagName("DEVICESETUP"))
        return false;
    for (const auto* child = setup.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (!child->hasTagName("MIDIINPUT") || child->getFirstChildElement() != nullptr)
            return false;
    if (setup.hasAttribute("audioDeviceBufferSize") &&
        !isWholeNumberUpTo(setup.getStringAttribute("audioDeviceBufferSize").trim(), maxBufferSize))
        return false;
    if (setup.hasAttribute("audioDeviceRate"))
    {
        const auto rate = setup.getDoubleAttribute("audioDeviceRate");
        if (!std::isfinite(rate) || rate <= 0.0 || rate > maxSampleRate)
            return false;
    }
    for (const auto* channels : {"audioDeviceInChans", "audioDeviceOutChans"})
        if (setup.hasAttribute(channels))
        {
            const auto digits = setup.getStringAttribute(channels);
            if (digits.isEmpty() || digits.length() > maxChannelDigits || !digits.containsOnly("01"))
                return false;
        }
    return true;
}

} // namespace

juce::String StandaloneSettings::problemWith(const juce::File& file)
{
    const auto contents = RegularFile::read(file, maxFileBytes);
    if (contents.status == RegularFile::Status::missing)
        return {};
    if (contents.status != RegularFile::Status::read)
        return RegularFile::describe(contents.status);
    const auto document =
        SafeXmlReader::parse(static_cast<const char*>(contents.bytes.getData()), contents.bytes.getSize(), xmlLimits);
    if (document.element == nullptr)
        return document.problem;
    if (!document.element->hasTagName(SettingsXml::rootTag))
        return "no settings (" + document.element->getTagName() + ")";
    const auto values = valuesOf(*document.element);
    if (values.getValue(stateKey).isNotEmpty() && !filterState(values).has_value())
        return "the saved plug-in state is damaged";
    if (values.getValue(audioSetupKey).isNotEmpty() && audioSetup(values) == nullptr)
        return "the saved audio device set-up is damaged";
    return {};
}

bool StandaloneSettings::prepare(const juce::File& file)
{
    const auto problem = problemWith(file);
    return problem.isEmpty() || setAsideDamagedSettingsFile(file, problem) != juce::File();
}

std::optional<juce::MemoryBlock> StandaloneSettings::filterState(const juce::PropertySet& settings)
{
    return JuceBase64::decode(settings.getValue(stateKey), maxStateBytes);
}

bool StandaloneSettings::installFilterState(juce::PropertySet& settings, juce::AudioProcessor& processor)
{
    const auto state = filterState(settings);
    if (!state.has_value() || state->isEmpty())
        return true;
    auto* plugin = dynamic_cast<IPlugin*>(&processor);
    if (plugin == nullptr)
    {
        processor.setStateInformation(state->getData(), static_cast<int>(state->getSize()));
        return true;
    }
    if (plugin->installStateBlob(state->getData(), static_cast<int>(state->getSize())))
        return true;

    auto* settingsFile = dynamic_cast<juce::PropertiesFile*>(&settings);
    if (settingsFile != nullptr)
    {
        const auto file = settingsFile->getFile();
        if (setAsideDamagedSettingsFile(file, "the saved plug-in state is refused") == juce::File() &&
            RegularFile::exists(file))
            return false;
    }
    settings.removeValue(stateKey);
    return true;
}

std::unique_ptr<juce::XmlElement> StandaloneSettings::audioSetup(const juce::PropertySet& settings)
{
    auto setup = SafeXmlReader::parse(settings.getValue(audioSetupKey), xmlLimits).element;
    return setup != nullptr && isSoundDeviceSetup(*setup) ? std::move(setup) : nullptr;
}

} // namespace vq::jp

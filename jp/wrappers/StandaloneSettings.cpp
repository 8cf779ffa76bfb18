#include "jp/wrappers/StandaloneSettings.h"

#include "jp/plugin/IPlugin.h"
#include "jp/readers/JuceBase64.h"
#include "jp/readers/RegularFile.h"
#include "jp/settings/DamagedSettingsFile.h"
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

ReadProblem StandaloneSettings::problemWith(const juce::File& file)
{
    using Check = ReadProblem::Check;
    const auto contents = RegularFile::read(file, maxFileBytes);
    if (contents.problem().check() == Check::missing)
        return {};
    if (!contents.has_value())
        return contents.problem();
    const auto* text = static_cast<const char*>(contents->getData());
    // JUCE's PropertiesFile parses what passes here once more, with its own parser: that one's checks first.
    if (const auto problem = SafeXmlReader::problemForJuce(text, contents->getSize(), juceLimits); problem.isProblem())
        return problem;
    const auto document = SafeXmlReader::parse(text, contents->getSize(), xmlLimits);
    if (!document.has_value())
        return document.problem();
    if (SafeXmlReader::hasMixedContent(**document))
        return {Check::content, "text beside elements"};
    const auto values = SettingsXml::valuesOf(**document, SettingsXml::maxKeys);
    if (!values.has_value())
        return values.problem();
    juce::PropertySet settings; // key names matched in their case, as the holder's settings match them
    settings.getAllProperties() = *values;
    if (settings.getValue(stateKey).isNotEmpty() && !filterState(settings).has_value())
        return {Check::content, "the saved plug-in state is damaged"};
    if (settings.getValue(audioSetupKey).isNotEmpty() && audioSetup(settings) == nullptr)
        return {Check::content, "the saved audio device set-up is damaged"};
    return {};
}

bool StandaloneSettings::prepare(const juce::File& file)
{
    const auto problem = problemWith(file);
    return !problem.isProblem() || setAsideDamagedSettingsFile(file, problem.describe()) != juce::File();
}

ReadResult<juce::MemoryBlock> StandaloneSettings::filterState(const juce::PropertySet& settings)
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
    auto setup = SafeXmlReader::parse(settings.getValue(audioSetupKey), xmlLimits);
    if (!setup.has_value() || !isSoundDeviceSetup(**setup))
        return nullptr;
    return std::move(*setup);
}

} // namespace vq::jp

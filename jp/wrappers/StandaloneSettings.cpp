/*
 * Checks and writes the settings file of JUCE's Standalone holder. read takes raw bytes through a
 * size limit, the check for JUCE's own parser, the bounded parse, a refusal of mixed content and
 * the key extraction, then judges the two values the holder reads with the same functions the
 * holder uses (filterState, audioSetup). problemWith and prepare apply read to a file on disk,
 * treating a missing file as sound, and write produces the form read expects. installFilterState
 * and audioSetup are the holder's own entry points at start.
 */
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

// At most 9 digits keeps getIntValue below 2^31, so it cannot overflow; only digits are allowed,
// so a sign or a space fails. For example, "65536" passes, while "65537", "0" and "+5" fail.
bool isWholeNumberUpTo(const juce::String& text, int largest)
{
    return text.length() >= 1 && text.length() <= 9 && text.containsOnly("0123456789") && text.getIntValue() >= 1 &&
           text.getIntValue() <= largest;
}

bool isSoundDeviceSetup(const juce::XmlElement& setup)
{
    if (!setup.hasTagName("DEVICESETUP"))
        return false;
    // Each child must be a MIDIINPUT element with no elements of its own; any other child refuses
    // the whole set-up.
    for (const auto* child = setup.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (!child->hasTagName("MIDIINPUT") || child->getFirstChildElement() != nullptr)
            return false;
    if (setup.hasAttribute("audioDeviceBufferSize") &&
        !isWholeNumberUpTo(setup.getStringAttribute("audioDeviceBufferSize").trim(), maxBufferSize))
        return false;
    if (setup.hasAttribute("audioDeviceRate"))
    {
        // NaN and infinity are refused by isfinite. For example, "48000" passes, while "0" and
        // "2e6" fail.
        const auto rate = setup.getDoubleAttribute("audioDeviceRate");
        if (!std::isfinite(rate) || rate <= 0.0 || rate > maxSampleRate)
            return false;
    }
    for (const auto* channels : {"audioDeviceInChans", "audioDeviceOutChans"})
        if (setup.hasAttribute(channels))
        {
            const auto digits = setup.getStringAttribute(channels);
            // A channel set is a string of '0' and '1' characters: an empty one or one longer than
            // 1024 characters is refused.
            if (digits.isEmpty() || digits.length() > maxChannelDigits || !digits.containsOnly("01"))
                return false;
        }
    return true;
}

} // namespace

ReadResult<juce::StringPairArray> StandaloneSettings::read(const void* data, std::size_t size)
{
    using Check = ReadProblem::Check;
    // The size is checked before any parser sees the bytes.
    if (size > maxFileBytes)
        return ReadProblem{Check::size, "larger than " + juce::String(maxFileBytes) + " bytes"};
    const auto* text = static_cast<const char*>(data);
    // JUCE's PropertiesFile parses what passes here once more, with its own parser: that one's checks first.
    if (const auto problem = SafeXmlReader::problemForJuce(text, size, juceLimits); problem.isProblem())
        return problem;
    const auto document = SafeXmlReader::parse(text, size, xmlLimits);
    if (!document.has_value())
        return document.problem();
    if (SafeXmlReader::hasMixedContent(**document))
        return ReadProblem{Check::content, "text beside elements"};
    // At most SettingsXml::maxKeys keys; more is a problem rather than a truncation.
    auto values = SettingsXml::valuesOf(**document, SettingsXml::maxKeys);
    if (!values.has_value())
        return values.problem();
    juce::PropertySet settings; // key names matched in their case, as the holder's settings match them
    // The values go into a PropertySet so that filterState and audioSetup judge them exactly as
    // the holder will read them.
    settings.getAllProperties() = *values;
    // An empty value is sound, since the holder then has nothing to install; only a non-empty one
    // must decode.
    if (settings.getValue(stateKey).isNotEmpty() && !filterState(settings).has_value())
        return ReadProblem{Check::content, "the saved plug-in state is damaged"};
    if (settings.getValue(audioSetupKey).isNotEmpty() && audioSetup(settings) == nullptr)
        return ReadProblem{Check::content, "the saved audio device set-up is damaged"};
    return values;
}

ReadProblem StandaloneSettings::problemWith(const juce::File& file)
{
    const auto contents = RegularFile::read(file, maxFileBytes);
    // A missing file is no problem: JUCE then starts from its defaults.
    if (contents.problem().check() == ReadProblem::Check::missing)
        return {};
    if (!contents.has_value())
        return contents.problem();
    // The bytes go through the same checks as read; only its problem is kept.
    return read(contents->getData(), contents->getSize()).problem();
}

juce::String StandaloneSettings::write(const juce::StringPairArray& values)
{
    juce::XmlElement document(SettingsXml::rootTag);
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& value = values.getAllValues()[i];
        // Each key becomes one value element, with the key in the name attribute.
        auto* e = document.createNewChildElement(SettingsXml::valueTag);
        e->setAttribute(SettingsXml::nameAttribute, values.getAllKeys()[i]);
        // As JUCE's PropertiesFile writes a value that is XML (the device set-up): as the element, which reads back
        // as the same text only when it is in the single-line form JUCE's holder stores.
        if (value.startsWithChar('<'))
            if (auto element = SafeXmlReader::parse(value, xmlLimits);
                element.has_value() && SettingsXml::singleLine(**element) == value)
            {
                // Ownership of the parsed element passes to the document.
                e->addChildElement(element->release());
                // The element stands for the value, so no value attribute is written.
                continue;
            }
        // Any other value, including XML not in the single-line form, is stored as an attribute.
        e->setAttribute(SettingsXml::valueAttribute, value);
    }
    return document.toString();
}

bool StandaloneSettings::prepare(const juce::File& file)
{
    const auto problem = problemWith(file);
    // A file is usable when it is sound or when setting it aside succeeded;
    // setAsideDamagedSettingsFile signals failure with an empty File.
    return !problem.isProblem() || setAsideDamagedSettingsFile(file, problem.describe()) != juce::File();
}

ReadResult<juce::MemoryBlock> StandaloneSettings::filterState(const juce::PropertySet& settings)
{
    return JuceBase64::decode(settings.getValue(stateKey), maxStateBytes);
}

bool StandaloneSettings::installFilterState(juce::PropertySet& settings, juce::AudioProcessor& processor)
{
    const auto state = filterState(settings);
    // No state, a state that does not decode, or an empty one leaves the plug-in as it is, and the
    // holder may go on.
    if (!state.has_value() || state->isEmpty())
        return true;
    auto* plugin = dynamic_cast<IPlugin*>(&processor);
    if (plugin == nullptr)
    {
        // A processor that is not an IPlugin gets the bytes with no way to refuse them.
        processor.setStateInformation(state->getData(), static_cast<int>(state->getSize()));
        return true;
    }
    if (plugin->installStateBlob(state->getData(), static_cast<int>(state->getSize())))
        return true;

    // Only a settings object that is itself a PropertiesFile has a file to set aside.
    auto* settingsFile = dynamic_cast<juce::PropertiesFile*>(&settings);
    if (settingsFile != nullptr)
    {
        const auto file = settingsFile->getFile();
        // This fails only when the move failed and the file is still there; a file that is gone
        // needs no protecting.
        if (setAsideDamagedSettingsFile(file, "the saved plug-in state is refused") == juce::File() &&
            RegularFile::exists(file))
            return false;
    }
    // Removing the refused state keeps the next save from writing it back.
    settings.removeValue(stateKey);
    return true;
}

std::unique_ptr<juce::XmlElement> StandaloneSettings::audioSetup(const juce::PropertySet& settings)
{
    auto setup = SafeXmlReader::parse(settings.getValue(audioSetupKey), xmlLimits);
    // The parse is bounded by xmlLimits, and the result must then pass the device set-up checks as
    // well.
    if (!setup.has_value() || !isSoundDeviceSetup(**setup))
        return nullptr;
    return std::move(*setup);
}

} // namespace vq::jp

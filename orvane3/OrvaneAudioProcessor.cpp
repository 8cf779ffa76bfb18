#include "orvane3/OrvaneAudioProcessor.h"

#include "jp/LookAndFeel_Global.h"
#include "jp/Palette.h"
#include "jp/PluginEditor.h"
#include "orvane3/PlaceholderContent.h"

namespace vq::jp::orvane3 {

const juce::Identifier OrvaneAudioProcessor::stateType("Orvane3");

OrvaneAudioProcessor::OrvaneAudioProcessor() : IPlugin(createBusesProperties)
{
    for (auto* row : paramConfigs->params)
    {
        juce::AudioParameterFloatAttributes attributes;
        attributes = attributes.withLabel(row->label);
        if (row->valueToText)
            attributes = attributes.withStringFromValueFunction(createFromTextFunctionWithMaxLengthForParam(*row));
        if (row->textToValue)
            attributes = attributes.withValueFromStringFunction(row->textToValue);
        parameterState.createAndAddParameter(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID(row->id, 1), row->name, row->range, row->defaultValue, attributes));
        parameterValues.push_back(parameterState.getRawParameterValue(row->id));
    }

    loadState(juce::ValueTree(stateType), true, true);
    // Binding wrote every default through the undo manager; a fresh instance has nothing to undo.
    undoManager.clearUndoHistory();
    staticParametersClean = true;

    getPropertiesFile(settingsSection, false).reload();
    if (containsKey("controls_stretched", settingsSection))
    {
        const juce::var stored(getPropertiesFile(settingsSection, false).getValue("controls_stretched"));
        dataProperties.controlsStretched.set(static_cast<bool>(stored));
    }
    globalSettingsUpdater = std::make_unique<GlobalSettingsUpdater>(*this);
}

OrvaneAudioProcessor::~OrvaneAudioProcessor() = default;

juce::AudioProcessor::BusesProperties OrvaneAudioProcessor::createBusesProperties(bool multiOutput)
{
    auto buses = BusesProperties()
                     .withInput("In", juce::AudioChannelSet::stereo(), true)
                     .withOutput("Out", juce::AudioChannelSet::stereo(), true);
    if (multiOutput)
        for (const auto* band : ParamConfigs::bandWords)
            buses = buses.withOutput(band, juce::AudioChannelSet::stereo(), true);
    return buses;
}

const juce::String OrvaneAudioProcessor::getName() const
{
    return "Orvane3";
}

void OrvaneAudioProcessor::prepareToPlay(double, int) {}

void OrvaneAudioProcessor::releaseResources() {}

void OrvaneAudioProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void OrvaneAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    auto* editor = new PluginEditor(*this);
    // The editor made the framework's look and feel the default; the product's colours go on top of its table.
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    lookAndFeel.setColour(LookAndFeel_Global::accentColourId, juce::Colour(0xff1ec200));
    lookAndFeel.setColour(LookAndFeel_Global::meterHighColourId, juce::Colour(0xffc1e300));
    lookAndFeel.setColour(juce::Slider::thumbColourId, juce::Colour(0xff1ec200));
    lookAndFeel.setColour(juce::Label::textColourId, juce::Colour(0xff1ec200));
    lookAndFeel.setColour(LookAndFeel_Global::buttonOutlineColourId, juce::Colours::transparentBlack);
    lookAndFeel.setColour(juce::Label::backgroundColourId, Palette::backgroundDark.withMultipliedBrightness(0.6f));
    lookAndFeel.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff008000));
    lookAndFeel.setColour(juce::TextButton::textColourOffId,
                          juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x99)));
    lookAndFeel.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    lookAndFeel.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    editor->setContent(std::make_unique<PlaceholderContent>(*this));
    return editor;
}

void OrvaneAudioProcessor::processorLayoutsChanged()
{
    changeBroadcaster.sendChangeMessage();
}

bool OrvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty())
        return false;
    const auto& mainInput = layouts.inputBuses.getReference(0);
    const auto width = mainInput.size();
    if (width != 1 && width != 2)
        return false;
    const auto mainOutput = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                          : layouts.outputBuses.getReference(0);
    if (mainOutput != mainInput)
        return false;
    const auto outputs = layouts.outputBuses.size();
    if (hostSupportsMultiOutput() && outputs == 1)
        return true;
    if (outputs != 1 && outputs != 6)
        return false;
    for (const auto& bus : layouts.outputBuses)
        if (bus.size() != width)
            return false;
    return true;
}

void OrvaneAudioProcessor::prepareIncomingState(juce::ValueTree& incoming)
{
    auto data = incoming.getChildWithName(DataProperties::dataType);
    if (data.isValid())
        for (const auto& id : DataProperties::guiOnlyPropertyIds())
            data.removeProperty(id, nullptr);
}

void OrvaneAudioProcessor::bindState(juce::ValueTree)
{
    auto& live = getLiveState();
    juce::ValueTree data;
    if (live.isValid())
    {
        data = live.getChildWithName(DataProperties::dataType);
        if (!data.isValid())
        {
            data = juce::ValueTree(DataProperties::dataType);
            live.appendChild(data, nullptr);
        }
    }
    dataTree = data;

    // Binding is not a user change: the A/B indicator, the modified mark and the state observers stay out of it.
    live.removeListener(this);
    dataProperties.bindAll(dataTree);
    live.addListener(this);
}

} // namespace vq::jp::orvane3

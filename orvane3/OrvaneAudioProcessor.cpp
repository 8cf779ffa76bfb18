#include "orvane3/OrvaneAudioProcessor.h"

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

    linkWatcher = std::make_unique<LinkWatcher>(*this);
    for (int band = 0; band < ParamConfigs::numBands; ++band)
        linkWatcher->setBandLinked(band, true);
    minMaxLimiter = std::make_unique<MinMaxLimiter>(*this);

    loadPresetFile(getPresetFolder() + "/" + defaultPresetName + presetExtension);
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
    return new juce::GenericAudioProcessorEditor(*this);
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

#include "orvane3/OrvaneAudioProcessor.h"

#include "jp/gui/PluginEditor.h"
#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"
#include "orvane3/editor/OrvaneEditor.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/Constructor.h"

#include <algorithm>
#include <cmath>

namespace vq::jp::orvane3 {

const juce::Identifier OrvaneAudioProcessor::stateType("Orvane3");

OrvaneAudioProcessor::OrvaneAudioProcessor()
    : IPlugin(createBusesProperties),
      engines(
          [](const Static& record, std::uint32_t maximumBlockSize) {
              return vq::orvane::v3::Constructor{}(record, maximumBlockSize, engineGlideMs);
          },
          {[this] { return gatherStaticParameters(); },
           [this](vq::orvane::v3::Interface& engine) { settleEngine(engine); },
           [this](const InstalledEngine& installed) { publishEngine(installed); }, [this] { wakeTimer(); }})
{
    realtime = true;
    // Sized for a host that has told nothing yet (prepareToPlay sizes it again): an engine installed before
    // then (a state restore) already runs on whole blocks.
    audioPath.configure(EngineBlock::forRate(getSampleRate()));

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

    const auto& data = dataProperties;
    propertyCallbacks.add({data.bandsEnabled.getName(), data.bandsSoloActive.getName(), data.crossovers.getName(),
                           data.filterType.getName(), data.slopeType.getName(), data.topology.getName()},
                          [this] { engines.markChanged(); });
    propertyCallbacks.add({data.topology.getName()}, [this] { rebuildEngineIfChanged(); });

    getPropertiesFile(settingsSection, false).reload();
    if (containsKey("controls_stretched", settingsSection))
    {
        const juce::var stored(getPropertiesFile(settingsSection, false).getValue("controls_stretched"));
        dataProperties.controlsStretched.set(static_cast<bool>(stored));
    }
    globalSettingsUpdater = std::make_unique<GlobalSettingsUpdater>(*this, *this);

    linkWatcher = std::make_unique<LinkWatcher>(*this, dataProperties);
    for (int band = 0; band < ParamConfigs::numBands; ++band)
        linkWatcher->setBandLinked(band, true);
    minMaxLimiter = std::make_unique<MinMaxLimiter>(*this);

    // An installer elsewhere fills the preset folder; here its first use does.
    createPresetFolderIfMissing();
    loadPresetFile(getPresetFolder() + "/" + defaultPresetName + presetExtension);
}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
    beginTeardown();
    stopTimer();
}

juce::AudioProcessor::BusesProperties OrvaneAudioProcessor::createBusesProperties(bool multiOutput)
{
    auto buses = BusesProperties()
                     .withInput("In", juce::AudioChannelSet::stereo(), true)
                     .withOutput("Out", juce::AudioChannelSet::stereo(), true);
    if (multiOutput)
        for (const auto* band : vq::orvane::v3::BandLayout::names)
            buses = buses.withOutput(band, juce::AudioChannelSet::stereo(), true);
    return buses;
}

const juce::String OrvaneAudioProcessor::getName() const
{
    return "Orvane3";
}

//==============================================================================
void OrvaneAudioProcessor::setEngineConstructor(EngineConstructor makeEngine)
{
    engines.setEngineConstructor(std::move(makeEngine));
}

OrvaneAudioProcessor::Static OrvaneAudioProcessor::gatherStaticParameters() const
{
    Static record;
    record.sampleRate = static_cast<std::int32_t>(std::nearbyint(getSampleRate()));
    const bool stereo = getBusCount(true) > 0 && getBusCount(false) > 0 && getMainBusNumInputChannels() == 2 &&
                        getMainBusNumOutputChannels() == 2;
    record.channels = stereo ? 2 : 1;
    record.topology = stereo && dataProperties.topology.get() ? 1 : 0;

    const auto enabled = dataProperties.getEnabledBands();
    for (size_t b = 0; b < enabled.size(); ++b)
        record.bandEnabled[b] = enabled[b] ? 1 : 0;
    const auto crossovers = dataProperties.getCrossovers();
    for (size_t k = 0; k < crossovers.size(); ++k)
        record.crossovers[k] = static_cast<float>(crossovers[k]);

    record.slope = dataProperties.slopeType.get() ? 1 : 0;
    record.quality =
        !realtime && dataProperties.offlineRenderMasterQ.get() ? 2 : std::clamp(dataProperties.filterType.get(), 0, 2);
    return record;
}

void OrvaneAudioProcessor::settleEngine(vq::orvane::v3::Interface& engine)
{
    // A constructed engine would fade its gains in from silence over its first block: start it at the
    // current settings instead, before the audio thread can see it.
    engine.set_dynamic(audioPath.currentRecord(isSoftBypassed()));
    engine.reset();
}

void OrvaneAudioProcessor::publishEngine(const InstalledEngine& installed)
{
    processorInfo = installed.info;
    engineLatency = installed.engine->latency();
    reportLatency();
    meterStateBroadcaster.sendChangeMessage();
}

void OrvaneAudioProcessor::reportLatency()
{
    const auto engine = engineLatency.load();
    if (engine < 0)
        return;
    const auto latency = engine + static_cast<std::int32_t>(audioPath.engineBlock());
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

void OrvaneAudioProcessor::rebuildEngineIfChanged()
{
    engines.rebuildIfChanged();
}

void OrvaneAudioProcessor::prepareToPlay(double sampleRate, int)
{
    // The gatherer hands the engines blocks of exactly the length they plan their work for, and every engine
    // built from now on gets it.
    const auto engineBlock = EngineBlock::forRate(sampleRate);
    audioPath.configure(engineBlock);
    engines.prepare(engineBlock.frames());
    audioPath.takeEngineBeforeStream();
    prepared = true;
    // Also when the build failed and the previous engine stays: the gathered block may have changed.
    reportLatency();
    meterStateBroadcaster.sendChangeMessage();
    wakeTimer();
}

void OrvaneAudioProcessor::releaseResources()
{
    prepared = false;
    engines.release();
    stopTimer();
    timerRunning = false;
    meterStateBroadcaster.sendChangeMessage();
}

void OrvaneAudioProcessor::reset()
{
    audioPath.requestReset();
}

void OrvaneAudioProcessor::setNonRealtime(bool isNonRealtime) noexcept
{
    IPlugin::setNonRealtime(isNonRealtime);
    const bool nowRealtime = !isNonRealtime;
    if (realtime.exchange(nowRealtime) == nowRealtime)
        return;
    // An offline render starts from silence, as after prepareToPlay, even on the engine it keeps: hosts that
    // switch by a port (LV2's free-wheeling) prepare nothing, and what played in real time before an export
    // (for as long as the host's timing made it) must leave no trace in it.
    if (isNonRealtime)
        reset();
    engines.renderModeChanged(nowRealtime);
}

void OrvaneAudioProcessor::wakeTimer()
{
    if (!timerRunning.exchange(true))
        startTimer(timerPeriodMs);
}

void OrvaneAudioProcessor::timerCallback()
{
    engines.tick();
    if (engines.hasWork())
        return;
    // Stopped, then cleared, then the work looked at again: work brought by another thread meanwhile either
    // finds the flag still set and is seen here, or finds it clear and starts the timer itself.
    stopTimer();
    timerRunning = false;
    if (engines.hasWork())
        wakeTimer();
}

//==============================================================================
void OrvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioPath.processBlock(buffer, mainBusWidth(), isSoftBypassed(), !realtime.load());
}

void OrvaneAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioPath.processBlock(buffer, mainBusWidth(), true, !realtime.load());
}

int OrvaneAudioProcessor::mainBusWidth() const noexcept
{
    return getBusCount(true) > 0 ? getMainBusNumInputChannels() : 0;
}

BandFlags OrvaneAudioProcessor::getSoloedBands() const
{
    return dataProperties.getSoloedBands();
}

int OrvaneAudioProcessor::getChannelMode() const
{
    const bool stereo = getBusCount(true) > 0 && getBusCount(false) > 0 && getMainBusNumInputChannels() == 2 &&
                        getMainBusNumOutputChannels() == 2;
    if (!dataProperties.topology.get() || !stereo)
        return 0;
    return dataProperties.centerSide.get() ? 2 : 1;
}

bool OrvaneAudioProcessor::areMetersLive() const
{
    return prepared.load() && processorInfo != nullptr;
}

bool OrvaneAudioProcessor::readMeters(const std::shared_ptr<ProcessorInfo>& info, vq::orvane::v3::Meters& out)
{
    if (info == nullptr)
    {
        out = vq::orvane::v3::Meters::at_rest();
        return false;
    }
    info->meters.read(out);
    return true;
}

juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    auto* editor = new PluginEditor(*this);
    // The editor made the framework's look and feel the default; the product's colours go on top of its table.
    // The product's colour: the accent (range bars, toggles, meters' lower end), slider thumbs and label texts.
    const juce::Colour productColour(0xff1ec200);
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    lookAndFeel.setColour(LookAndFeel_Global::accentColourId, productColour);
    lookAndFeel.setColour(LookAndFeel_Global::meterHighColourId, juce::Colour(0xffc1e300));
    lookAndFeel.setColour(juce::Slider::thumbColourId, productColour);
    lookAndFeel.setColour(juce::Label::textColourId, productColour);
    lookAndFeel.setColour(LookAndFeel_Global::buttonOutlineColourId, juce::Colours::transparentBlack);
    lookAndFeel.setColour(juce::Label::backgroundColourId, Palette::backgroundDark.withMultipliedBrightness(0.6f));
    lookAndFeel.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff008000));
    lookAndFeel.setColour(juce::TextButton::textColourOffId,
                          juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x99)));
    lookAndFeel.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    lookAndFeel.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    editor->setContent(std::make_unique<OrvaneEditor>(*this));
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
    const auto mainOutput =
        layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses.getReference(0);
    if (mainOutput != mainInput)
        return false;
    const auto outputs = layouts.outputBuses.size();
    if (hostSupportsMultiOutput() && outputs == 1)
        return true;
    // The main output alone, or with one output per band.
    if (outputs != 1 && outputs != 1 + static_cast<int>(vq::orvane::v3::BandLayout::count))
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

IPlugin::OwnChild OrvaneAudioProcessor::getOwnChild() const
{
    return {DataProperties::dataType, DataProperties::propertyIds()};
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

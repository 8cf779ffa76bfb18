#pragma once

#include "jp/IPlugin.h"
#include "orvane3/DataProperties.h"
#include "orvane3/GlobalSettingsUpdater.h"
#include "orvane3/LinkWatcher.h"
#include "orvane3/MinMaxLimiter.h"
#include "orvane3/ParamConfigs.h"
#include "orvane3/ValueTreePropertyChangedCallbacks.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * The plug-in's audio processor: buses with the optional per-band outputs, the
 * 113 host parameters of ParamConfigs, the "Data" state, band linking
 * (LinkWatcher) and min/max limiting (MinMaxLimiter), and the editor
 * factory, on top of the framework base IPlugin (state tree, host state,
 * presets, A/B, undo, soft bypass, settings). Construction ends by loading
 * "Default Setting.vqp" from the preset folder when it exists.
 *
 * Threads: see IPlugin for the state. Construction and destruction run on the
 * wrapper's thread before and after anybody else uses the instance; host calls
 * (prepareToPlay, releaseResources, reset, isBusesLayoutSupported) on the
 * host's calling thread; processBlock on the audio thread.
 */
class OrvaneAudioProcessor : public IPlugin
{
public:
    using DataProperties = orvane3::DataProperties;
    using GlobalSettingsUpdater = orvane3::GlobalSettingsUpdater;
    using LinkWatcher = orvane3::LinkWatcher;
    using MinMaxLimiter = orvane3::MinMaxLimiter;

    static const juce::Identifier stateType;

    OrvaneAudioProcessor();
    ~OrvaneAudioProcessor() override;

    /** "In" and "Out", stereo; with multiOutput also "LF" … "HF", stereo, band k on output bus k + 1. */
    static BusesProperties createBusesProperties(bool multiOutput);

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    using IPlugin::processBlock;
    using IPlugin::processBlockBypassed;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void processorLayoutsChanged() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void prepareIncomingState(juce::ValueTree& incoming) override;
    void bindState(juce::ValueTree tree) override;

    /** The raw (unnormalised) value of the host parameter made from table row `index`. Any thread. */
    float getParameterValue(int index) const noexcept
    {
        return parameterValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
    }

    /** Tells the editor side that the host changed the bus layout (delivered on the message thread). */
    juce::ChangeBroadcaster changeBroadcaster;

private:
    std::unique_ptr<MinMaxLimiter> minMaxLimiter;

public:
    /** Band linking; the editor names the control under the mouse and switches bands in and out through it. */
    std::unique_ptr<LinkWatcher> linkWatcher;

private:
    std::atomic<bool> staticParametersClean{false};
    juce::SharedResourcePointer<ParamConfigs> paramConfigs;
    /** Indexed by table row; complete after construction and never changed, so the audio thread never looks up. */
    std::vector<std::atomic<float>*> parameterValues;

public:
    DataProperties dataProperties{*this};
    bool savedOfflineRenderOff = false;
    /** Always the current "Data" child; listeners that follow the "Data" properties register here. */
    juce::ValueTree dataTree;

private:
    ValueTreePropertyChangedCallbacks propertyCallbacks{dataTree};
    std::unique_ptr<GlobalSettingsUpdater> globalSettingsUpdater;
    std::atomic<bool> realtime{true};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneAudioProcessor)
};

} // namespace vq::jp::orvane3

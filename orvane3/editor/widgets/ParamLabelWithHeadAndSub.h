#pragma once

#include "jp/gui/widgets/ParameterLabel.h"

namespace vq::jp::orvane3 {

/**
 * A numeric row of the settings panel (SettingsBox::ParamLabelWithHeadAndSub):
 * the parameter's value label at the left, 50 pixels wide at most, and to its
 * right a white bold heading above a grey bold sub-title that names the ends
 * of the range ("RMS - PEAK"). The owner sets the value label's format.
 *
 * Threads: message thread only.
 */
class ParamLabelWithHeadAndSub : public juce::Component
{
public:
    /** `parameter` may be null (an unbound label); it must outlive the row. */
    ParamLabelWithHeadAndSub(juce::AudioParameterFloat* parameter, const juce::String& head, const juce::String& sub);
    ~ParamLabelWithHeadAndSub() override;

    void resized() override;

    ParameterLabel valueLabel;
    juce::Label headLabel;
    juce::Label subLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamLabelWithHeadAndSub)
};

} // namespace vq::jp::orvane3

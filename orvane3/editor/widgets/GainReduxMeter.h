#pragma once

#include "vq/orvane/v3/Meters.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp::orvane3 {

/**
 * The thin bar beside a band's volume fader that shows the band's gain change.
 * `value` is the gain as a position 0..1 on the band volume scale; the bar runs
 * from the fixed 0 dB line (57 pixels from the top, about 0.75 of the scale in a
 * 225-pixel meter) to that position: downwards for gain reduction, upwards for
 * gain increase, and not at all when shorter than 1.5 pixels. Its colour is the
 * accent colour (id 10000) with its hue turned and its brightness raised as the
 * value grows.
 *
 * The editor's meter timer shows each new value with setValue (see
 * positionFor), which repaints only when the bar's end moves to another screen
 * pixel or the bar appears or goes.
 *
 * Threads: message thread only.
 */
class GainReduxMeter : public juce::Component
{
public:
    GainReduxMeter() = default;
    ~GainReduxMeter() override;

    void paint(juce::Graphics& g) override;

    /**
     * The position a band record gives on the volume scale: the smallest gain
     * factor (the largest when the smallest is exactly 1), in dB (20·log10, not
     * below -100; a factor of 0 or less is -100), clamped into `volumeRange`,
     * converted with the range's own mapping and clamped to 0..1.
     */
    static float positionFor(const vq::orvane::v3::Meters::Band& band,
                             const juce::NormalisableRange<float>& volumeRange);

    /** Sets `value`; repaints when the drawing changes by at least a pixel on the screen (see above). */
    void setValue(float newValue);

    /** Where the 0 dB line lies, in pixels from the top. */
    static constexpr float zeroLine = 57.0f;

    /** The gain as a position 0..1 on the band volume scale. */
    float value = 0.75f;

private:
    /** The screen row of the bar's moving end, or noBar when no bar is drawn. */
    int barEndPixel() const;
    static constexpr int noBar = -1000000;

    /** What setValue last asked to be painted. */
    int shownBarEnd = noBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainReduxMeter)
};

} // namespace vq::jp::orvane3

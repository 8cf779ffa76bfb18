#pragma once

#include "jp/gui/widgets/ParameterSlider.h"

#include <array>

namespace vq::jp {

/**
 * A level fader: a vertical ParameterSlider drawn as a level meter with a dB
 * scale. The meter bar rises from the bottom to `levels` in the look and
 * feel's meter gradient (accent colour at the bottom, colour 10001 at the
 * top), crossed by a dark line every 4 pixels, with a 4-pixel marker at
 * `peaks`; one bar, or two thinner ones when `stereo`. The fader's value is a
 * translucent bar across the meter; its text is in the value box below. The
 * fader does not jump to a pressed point: drags move the value from where it
 * was. Its travel follows the parameter's own normalisation (for the level
 * parameters, their breakpoint mapping), and so do the meter and the scale.
 *
 * A disabled fader turns itself half transparent when painted (the owner
 * restores the opacity), and any opacity other than 1 washes the meter out to
 * near grey; the token "mute" in the component name (after a ";") draws the
 * meter in greys of the same brightness.
 *
 * Construct it while LookAndFeel_Global is the default look and feel: the
 * value box is made once, at construction, and kept when the look and feel or
 * the colours change (so an open value editor survives a recolouring); the
 * slider's own colours are copied to it instead.
 *
 * The owner shows meter readings with setMeter, which repaints only when the
 * drawing moves by at least a pixel on the screen, so a meter at rest costs no
 * painting; `levels`, `peaks` and `stereo` may also be written directly,
 * followed by a repaint.
 *
 * Threads: message thread only; the owner sets the meter on its timer.
 */
class VUParamSlider : public ParameterSlider
{
public:
    explicit VUParamSlider(juce::AudioParameterFloat* parameter);
    ~VUParamSlider() override;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    double proportionOfLengthToValue(double proportion) override;
    double valueToProportionOfLength(double value) override;

    /**
     * Shows a meter reading: levels and peaks of channels 0 and 1 in dB, and
     * whether both channels are drawn. Repaints when the lit bar's top or a
     * peak marker lands on another screen pixel than the drawing shown (at the
     * fader's scale on the screen), when a bar or marker appears or goes, or
     * when `stereo` changes; readings below the scale change nothing shown.
     */
    void setMeter(const std::array<float, 2>& newLevels, const std::array<float, 2>& newPeaks, bool newStereo);

    /** Meter level of channels 0 and 1 in dB: the top of the lit bar. */
    std::array<float, 2> levels{-120.0f, -120.0f};
    /** Peak level of channels 0 and 1 in dB: the marker. */
    std::array<float, 2> peaks{-120.0f, -120.0f};
    /** Two bars (channels 0 and 1) instead of one (channel 0). */
    bool stereo = false;

private:
    /** Where the meter's moving parts fall on the screen, in screen pixels from the meter's top. */
    struct MeterPixels
    {
        bool stereo = false;
        /** Per channel the top row of the lit bar and of the peak marker; noPixel when not drawn. */
        std::array<int, 2> barTops{noPixel, noPixel};
        std::array<int, 2> markerTops{noPixel, noPixel};

        bool operator==(const MeterPixels& other) const
        {
            return stereo == other.stereo && barTops == other.barTops && markerTops == other.markerTops;
        }
    };
    static constexpr int noPixel = -1000000;

    /** Height of the meter track: the slider less its value box and a 10-pixel gap. */
    float meterTrackHeight();
    /** The proportion of the scale a level reaches, limited to 0..1 (or NaN); drawn only when above 0. */
    float meterProportion(float level);
    /** Where `levels`, `peaks` and `stereo` put the bars and markers on the screen now. */
    MeterPixels meterPixels();

    /** The meter colours, from the look and feel's accent (at 0) to its colour 10001 (at 1). */
    juce::ColourGradient gradient;
    /** What setMeter last asked to be painted. */
    MeterPixels shownMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VUParamSlider)
};

} // namespace vq::jp

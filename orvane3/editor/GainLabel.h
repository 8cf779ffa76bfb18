#pragma once

#include "orvane3/editor/IMeterSource.h"
#include "orvane3/state/DataProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vq::jp::orvane3 {

/**
 * The read-out under a level fader: peak level (top row, " dBFS") and loudness
 * (bottom row, " LUFS") of both channels, from the meter block the audio thread
 * hands over (IMeterSource). "lufs_type" picks the
 * momentary (0), short-term (1) or integrated (2) loudness. The output
 * read-out (isOutput) shows output minus input while
 * "is_output_meter_labels_diff_mode" is set, with " D" after both units.
 *
 * A click asks the audio thread to reset the engine's meters (answered before
 * its next block); on the output
 * read-out a click with shift, ctrl, alt or command held flips difference mode
 * instead.
 *
 * It has no timer of its own: the editor's ticks hand it the meter block they
 * read (showMeters); reading never blocks the audio thread (the block is
 * copied out of a lock-free exchange). A change of "lufs_type" or of
 * difference mode shows at once (refresh), also while the ticks sleep. It
 * repaints only when a text shown changes (a value by one displayed digit, or
 * the units). Without an installed engine the values stay as they are
 * ("-INF" until the first block).
 *
 * Threads: message thread only, but for refresh, which a host thread holding
 * the message-manager lock may call. The meter source and the "Data"
 * properties must outlive it.
 */
class GainLabel : public juce::Component
{
public:
    GainLabel(IMeterSource& meterSource, DataProperties& data);
    ~GainLabel() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    /** Takes its values from a meter block and repaints if a text changes. */
    void showMeters(const vq::orvane::v3::Meters& meters);
    /** Reads the current meter block from the source and shows it; nothing without an installed engine. */
    void readMeters();
    /**
     * Shows the current meter block as "lufs_type" and difference mode now
     * ask, and repaints what changed; without an installed engine only the
     * units follow. For the owner, when either property changes.
     */
    void refresh();

    /** A value as shown: "-INF" at -100 or below and for NaN, else one decimal. */
    static juce::String valueText(float value);

    /** The peak levels shown for channels 0 and 1, in dB. */
    std::array<float, 2> peakLevels;
    /** The loudness values shown for channels 0 and 1, in LUFS. */
    std::array<float, 2> loudnessLevels;
    /** Set by the editor on the read-out under the output fader. */
    bool isOutput = false;

private:
    /** Everything the read-out writes: the four value texts, and whether the units are marked " D". */
    struct Texts
    {
        std::array<juce::String, 4> values;
        bool difference = false;

        bool operator==(const Texts& other) const { return values == other.values && difference == other.difference; }
    };

    bool isDifferenceShown() const;
    Texts currentTexts() const;
    void repaintIfChanged();

    /** What was last asked to be painted. */
    Texts shownTexts;
    IMeterSource& meterSource;
    DataProperties& data;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainLabel)
};

} // namespace vq::jp::orvane3

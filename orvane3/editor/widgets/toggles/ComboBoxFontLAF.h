#pragma once

#include "jp/gui/look/LookAndFeel_Global.h"

namespace vq::jp::orvane3 {

/**
 * The framework's look and feel with one font for every combo box: the
 * product's text toggles (NWayToggle) draw their text in `comboBoxFont`.
 *
 * Threads: message thread only.
 */
class ComboBoxFontLAF : public LookAndFeel_Global
{
public:
    /** comboBoxFont starts as the framework's base font (12 high, bold, extra kerning 0.1). */
    ComboBoxFontLAF();
    ~ComboBoxFontLAF() override;

    /** A copy of comboBoxFont, whichever combo box asks. */
    juce::Font getComboBoxFont(juce::ComboBox& box) override;

    /** The owner may replace it at any time. */
    juce::Font comboBoxFont;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComboBoxFontLAF)
};

} // namespace vq::jp::orvane3

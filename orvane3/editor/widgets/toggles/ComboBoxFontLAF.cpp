/*
 * Hands every combo box the same stored font, seeded from the framework's base font at
 * construction.
 */
#include "orvane3/editor/widgets/toggles/ComboBoxFontLAF.h"

namespace vq::jp::orvane3 {

ComboBoxFontLAF::ComboBoxFontLAF() : comboBoxFont(getBaseFont()) {}

ComboBoxFontLAF::~ComboBoxFontLAF() = default;

juce::Font ComboBoxFontLAF::getComboBoxFont(juce::ComboBox&)
{
    return comboBoxFont;
}

} // namespace vq::jp::orvane3

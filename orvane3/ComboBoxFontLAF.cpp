/*
 * A look-and-feel that gives every combo box the same font, taken once from getBaseFont when the
 * object is built.
 */
#include "orvane3/ComboBoxFontLAF.h"

namespace vq::jp::orvane3 {

ComboBoxFontLAF::ComboBoxFontLAF() : comboBoxFont(getBaseFont()) {}

ComboBoxFontLAF::~ComboBoxFontLAF() = default;

juce::Font ComboBoxFontLAF::getComboBoxFont(juce::ComboBox&)
{
    return comboBoxFont;
}

} // namespace vq::jp::orvane3

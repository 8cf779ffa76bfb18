/*
 * A ComboBox whose overridden mouse handlers do nothing and whose pop-up never opens. It keeps its
 * items and selection, which code can still set.
 */
#include "orvane3/editor/widgets/toggles/ComboBoxFake.h"

namespace vq::jp::orvane3 {

ComboBoxFake::ComboBoxFake(const juce::String& name) : juce::ComboBox(name) {}

ComboBoxFake::~ComboBoxFake() = default;

void ComboBoxFake::mouseMove(const juce::MouseEvent&) {}
void ComboBoxFake::mouseEnter(const juce::MouseEvent&) {}
void ComboBoxFake::mouseExit(const juce::MouseEvent&) {}
void ComboBoxFake::mouseDrag(const juce::MouseEvent&) {}
void ComboBoxFake::mouseUp(const juce::MouseEvent&) {}
void ComboBoxFake::mouseDoubleClick(const juce::MouseEvent&) {}
void ComboBoxFake::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
// Any call that would open the item menu, including ComboBox's own, shows nothing.
void ComboBoxFake::showPopup() {}

} // namespace vq::jp::orvane3

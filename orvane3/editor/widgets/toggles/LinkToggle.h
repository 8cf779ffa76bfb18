#pragma once

#include "orvane3/editor/widgets/toggles/ImageToggleButton.h"

namespace vq::jp::orvane3 {

/**
 * A link button: the embedded unlinked image while off, the linked image while
 * on; a click flips it (ImageToggleButton).
 *
 * Threads: message thread only.
 */
class LinkToggle : public ImageToggleButton
{
public:
    LinkToggle();
    ~LinkToggle() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinkToggle)
};

} // namespace vq::jp::orvane3

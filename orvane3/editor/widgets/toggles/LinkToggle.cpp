/*
 * Gives the link toggle its two embedded images, one for off and one for toggled on.
 */
#include "orvane3/editor/widgets/toggles/LinkToggle.h"

#include "jp/gui/look/EmbeddedImages.h"

namespace vq::jp::orvane3 {

LinkToggle::LinkToggle()
{
    const juce::DrawableImage unlinked(EmbeddedImages::linkOffImage());
    const juce::DrawableImage linked(EmbeddedImages::linkOnImage());
    // The first slot is the off image and the fifth is the toggled-on image; the other slots stay
    // empty.
    setImages(&unlinked, nullptr, nullptr, nullptr, &linked);
}

LinkToggle::~LinkToggle() = default;

} // namespace vq::jp::orvane3

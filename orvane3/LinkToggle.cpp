/*
 * An image button that shows the link-off image normally and the link-on image when toggled on.
 * The local drawables may go out of scope, because setImages keeps its own copies.
 */
#include "orvane3/LinkToggle.h"

#include "jp/EmbeddedImages.h"

namespace vq::jp::orvane3 {

LinkToggle::LinkToggle()
{
    const juce::DrawableImage unlinked(EmbeddedImages::linkOffImage());
    const juce::DrawableImage linked(EmbeddedImages::linkOnImage());
    setImages(&unlinked, nullptr, nullptr, nullptr, &linked);
}

LinkToggle::~LinkToggle() = default;

} // namespace vq::jp::orvane3

#include "jp/gui/look/EmbeddedImages.h"

#include "VqResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp::EmbeddedImages {
namespace {

/** Renders one embedded drawing at width × height, or takes the cached rendering of an earlier call. */
juce::Image render(const char* data, int size, int width, int height)
{
    // The data block's address identifies the drawing; the size is part of the key in case a
    // block is ever rendered at two sizes.
    const auto hash = static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(data)) ^
                      (static_cast<juce::int64>(width) << 48) ^ (static_cast<juce::int64>(height) << 32);
    auto image = juce::ImageCache::getFromHashCode(hash);
    if (image.isValid())
        return image;

    const auto drawable = juce::Drawable::createFromImageData(data, static_cast<size_t>(size));
    if (drawable == nullptr)
        return {};

    // The drawing's view box (not the bounds of what it paints) is mapped onto the image.
    const auto* composite = dynamic_cast<const juce::DrawableComposite*>(drawable.get());
    const auto viewBox = composite != nullptr ? composite->getContentArea() : drawable->getDrawableBounds();
    const juce::Rectangle<float> target(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));

    image = juce::Image(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(image);
        drawable->draw(
            g, 1.0f,
            juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit).getTransformToFit(viewBox, target));
    }
    juce::ImageCache::addImageToCache(image, hash);
    return image;
}

} // namespace

juce::Image logoImage()
{
    return render(vq::resources::logo_svg, vq::resources::logo_svgSize, 844, 128);
}

juce::Image bypassOffImage()
{
    return render(vq::resources::bypassoff_svg, vq::resources::bypassoff_svgSize, 62, 66);
}

juce::Image bypassOnImage()
{
    return render(vq::resources::bypasson_svg, vq::resources::bypasson_svgSize, 62, 66);
}

juce::Image linkOffImage()
{
    return render(vq::resources::linkoff_svg, vq::resources::linkoff_svgSize, 100, 105);
}

juce::Image linkOnImage()
{
    return render(vq::resources::linkon_svg, vq::resources::linkon_svgSize, 100, 105);
}

juce::Image undoImage()
{
    return render(vq::resources::undo_svg, vq::resources::undo_svgSize, 59, 27);
}

juce::Image redoImage()
{
    return render(vq::resources::redo_svg, vq::resources::redo_svgSize, 59, 27);
}

juce::Image updateImage()
{
    return render(vq::resources::update_svg, vq::resources::update_svgSize, 20, 20);
}

} // namespace vq::jp::EmbeddedImages

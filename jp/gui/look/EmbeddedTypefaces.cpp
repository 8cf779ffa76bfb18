/*
 * Decodes the embedded DejaVu Sans Bold data into one typeface when the shared set is created.
 */
#include "jp/gui/look/EmbeddedTypefaces.h"

#include "VqResources.h"

namespace vq::jp {

EmbeddedTypefaces::EmbeddedTypefaces()
    : sansSerifBold(juce::Typeface::createSystemTypefaceFor(vq::resources::DejaVuSansBold_ttf,
                                                            static_cast<size_t>(vq::resources::DejaVuSansBold_ttfSize)))
{}

} // namespace vq::jp

/*
 * Sets the base size and menu-bar width; all drawing and behaviour come from IMainComponent.
 */
#include "orvane3/PlaceholderContent.h"

namespace vq::jp::orvane3 {

PlaceholderContent::PlaceholderContent(IPlugin& owner) : IMainComponent(owner)
{
    menuBarWidth = 480;
    setSize(800, 442);
}

PlaceholderContent::~PlaceholderContent() = default;

} // namespace vq::jp::orvane3

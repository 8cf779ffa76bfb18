#pragma once

#include "jp/IMainComponent.h"

namespace vq::jp::orvane3 {

/**
 * The product's editor content until its own panel exists: the framework's
 * content base (background, logo, menu bar, soft bypass) at the product's base
 * size of 800 × 442 with the product's menu-bar width of 480.
 *
 * Threads: message thread.
 */
class PlaceholderContent : public IMainComponent
{
public:
    explicit PlaceholderContent(IPlugin& plugin);
    ~PlaceholderContent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlaceholderContent)
};

} // namespace vq::jp::orvane3

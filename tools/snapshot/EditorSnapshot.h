#pragma once

#include "jp/plugin/IPlugin.h"

#include <juce_graphics/juce_graphics.h>

namespace orvane3::snapshot {

/**
 * Opens the plug-in's editor at the given width, paints it into an image of
 * the window's size and closes it again. The width goes through the editor's
 * own path: it is stored as "UIWidth" in the plug-in's settings for all users
 * (which the editor also writes when it closes), so run it with HOME pointing
 * at a folder of its own. Needs JUCE's GUI initialised; message thread.
 */
juce::Image renderEditor(vq::jp::IPlugin& plugin, int width);

} // namespace orvane3::snapshot

#pragma once

#include <juce_graphics/juce_graphics.h>

/**
 * The user interface's named colours (ARGB), shared by every component of the
 * framework and the product. Several are kept for products that use them and
 * are read by nothing here.
 *
 * Threads: constants; any thread.
 */
namespace vq::jp::Palette {

inline const juce::Colour plum{0xff7b2168};
inline const juce::Colour raspberry{0xffc01d6c};
/** The look and feel's accent colour (lower end of the level-meter gradient). */
inline const juce::Colour vuMeterLow{0xffd22c24};
inline const juce::Colour vuInitialLow{0xffa92096};
inline const juce::Colour vuInitialHigh{0xffff196b};
/** Background of the editor content and of the update overlay. */
inline const juce::Colour background{0xff02243b};
inline const juce::Colour aqua{0xff36fff5};
inline const juce::Colour indigo{0xff4200ff};
inline const juce::Colour skyBlue{0xff2ecef8};
/** Text-editor and slider text-box backgrounds; the soft-bypass cover (with alpha 0xb2). */
inline const juce::Colour backgroundDark{0xff021929};
inline const juce::Colour slate{0xff1e2f3b};
inline const juce::Colour oceanBlue{0xff147ec1};
/** Slider value bubbles and level-meter tracks. */
inline const juce::Colour trackBackground{0xff233743};
inline const juce::Colour popupBackground{0xff223039};
/** Highlighted popup-menu items and popup-menu separators. */
inline const juce::Colour popupHighlight{0xff4e5961};
inline const juce::Colour valuePopupBackground{0xff1c2b35};
inline const juce::Colour deepSlate{0xff1f3441};
inline const juce::Colour controlsToggleText{0xffb2dbf8};
inline const juce::Colour toggleText{0xff5d798f};
/** Slider tracks (with alpha 0x33). */
inline const juce::Colour accentBlue{0xff4f81a3};
/** Disabled controls. */
inline const juce::Colour labelGrey{0xff515d65};
inline const juce::Colour silver{0xffdedbdb};
inline const juce::Colour boxBackground{0xff01111d};

} // namespace vq::jp::Palette

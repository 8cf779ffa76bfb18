#pragma once

namespace vq::jp {

/**
 * The size rule of the framework's slider thumbs, shared by the look and feel
 * (the thumb radius and the floating value box) and ParameterSlider (its drag
 * distances). One product of the framework has slightly smaller thumbs, chosen
 * by its name.
 *
 * Threads: any (it depends on the build's product name only).
 */
struct SliderThumb
{
    /** Whether the thumbs and value boxes are the small ones: only for the product named exactly "Orvane". */
    static bool isSmall();
    /** The factor of the thumb size by slider height: 7 for the small thumbs, 8 otherwise. */
    static float radiusFactor();
};

} // namespace vq::jp

/*
 * Defines the out-of-line destructors of the two chevron drawables.
 */
#include "jp/gui/look/Shapes.h"

namespace vq::jp::Shapes {

LeftArrow::~LeftArrow() = default;
RightArrow::~RightArrow() = default;

} // namespace vq::jp::Shapes

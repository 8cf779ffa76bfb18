#pragma once

#include <cstddef>

namespace vq::jp {

/**
 * Whether the bytes are well-formed UTF-8 as RFC 3629 defines it: no stray
 * continuation byte, no truncated sequence, no overlong form, no surrogate, no
 * code point above U+10FFFF. NUL bytes count as characters. JUCE's string
 * functions walk UTF-8 by its lead bytes and lose their place on anything
 * else, so text from outside the process passes this check before JUCE sees
 * it. Any thread; allocates nothing.
 */
bool isValidUtf8(const char* bytes, std::size_t length) noexcept;

} // namespace vq::jp

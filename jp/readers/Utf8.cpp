#include "jp/readers/Utf8.h"

#include <cstdint>

namespace vq::jp {

bool isValidUtf8(const char* bytes, std::size_t length) noexcept
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
    const auto* const end = p + length;
    while (p < end)
    {
        const std::uint8_t lead = *p++;
        if (lead < 0x80)
            continue;

        // The range of the first continuation byte excludes the overlong forms (after 0xe0 and 0xf0), the
        // surrogates (after 0xed) and everything above U+10FFFF (after 0xf4).
        int continuations = 0;
        std::uint8_t low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            continuations = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            continuations = 2;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            continuations = 3;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        }
        else
            return false;

        if (end - p < continuations || *p < low || *p > high)
            return false;
        ++p;
        for (int i = 1; i < continuations; ++i, ++p)
            if ((*p & 0xc0) != 0x80)
                return false;
    }
    return true;
}

} // namespace vq::jp

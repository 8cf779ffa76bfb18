/*
 * Makes subnormal floating-point values count as zero on the calling thread. The constructor saves
 * the thread's mode with readMode and writes the same mode with the flush bits set. The destructor
 * writes the saved mode back. Each architecture has its own three helpers. On other targets the
 * helpers do nothing, so the mode never changes.
 */
#include "vq/ScopedNoDenormals.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vq {

namespace {

#if defined(__SSE__) || defined(__x86_64__)
constexpr unsigned flushToZero = 0x8000;
constexpr unsigned denormalsAreZero = 0x0040;

unsigned long long readMode()
{
    return _mm_getcsr();
}
void writeMode(unsigned long long mode)
{
    _mm_setcsr(static_cast<unsigned>(mode));
}
unsigned long long withoutDenormals(unsigned long long mode)
{
    return mode | flushToZero | denormalsAreZero;
}
#elif defined(__aarch64__)
unsigned long long readMode()
{
    unsigned long long fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
}
void writeMode(unsigned long long mode)
{
    asm volatile("msr fpcr, %0" : : "r"(mode));
}
unsigned long long withoutDenormals(unsigned long long mode)
{
    // Bit 24 of FPCR (FZ) flushes subnormal inputs and results alike, so this one bit does the
    // work of both x86 flags.
    return mode | (1ull << 24);
}
#else
unsigned long long readMode()
{
    return 0;
}
void writeMode(unsigned long long) {}
unsigned long long withoutDenormals(unsigned long long mode)
{
    return mode;
}
#endif

} // namespace

ScopedNoDenormals::ScopedNoDenormals() noexcept : previousMode(readMode())
{
    writeMode(withoutDenormals(previousMode));
}

ScopedNoDenormals::~ScopedNoDenormals()
{
    writeMode(previousMode);
}

} // namespace vq

#pragma once

namespace vq {

/**
 * Turns flush-to-zero and denormals-are-zero on for the calling thread while
 * alive, and restores the previous floating-point mode afterwards. Hosts run
 * plug-ins this way; the tests, the renderer and the benchmarks do the same.
 */
class ScopedNoDenormals
{
public:
    ScopedNoDenormals() noexcept;
    ~ScopedNoDenormals();
    ScopedNoDenormals(const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator=(const ScopedNoDenormals&) = delete;

private:
    unsigned long long previousMode;
};

} // namespace vq

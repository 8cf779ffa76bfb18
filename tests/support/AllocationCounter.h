#pragma once

#include <cstddef>

namespace vq::test {

/**
 * Counts heap allocations made through operator new (every form), and the
 * matching releases through operator delete, on the calling thread while an
 * instance is alive. Linked into every test binary, which replaces the global
 * allocation functions.
 *
 *     AllocationCounter counter;
 *     engine.process(...);
 *     EXPECT_EQ(counter.allocations(), 0u);
 */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    /** Allocations on this thread since construction. */
    std::size_t allocations() const;

    /** Releases of heap blocks on this thread since construction. */
    std::size_t deallocations() const;

private:
    std::size_t start;
    std::size_t releasesAtStart;
    bool wasCounting;
};

} // namespace vq::test

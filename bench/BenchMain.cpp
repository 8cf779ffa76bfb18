// Benchmark entry point: flush-to-zero and denormals-are-zero on, as hosts run plug-ins.
//
// glibc's allocator moves its thresholds for serving large blocks from fresh
// kernel pages (mmap) with every large block freed, so without pinning them a
// case that allocates megabytes (an engine build) is timed with recycled,
// already mapped memory or with fresh pages depending on which cases ran
// before it in the process. Pinned at glibc's own starting values, every large
// block comes from, and goes back to, the kernel in every case and every order:
// the cost a process sees when its heap holds no free block that large.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include "vq/ScopedNoDenormals.h"

int main(int argc, char** argv)
{
    constexpr int largeBlock = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, largeBlock);
    mallopt(M_TRIM_THRESHOLD, largeBlock);
    const vq::ScopedNoDenormals noDenormals;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

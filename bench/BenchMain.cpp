// Benchmark entry point: flush-to-zero and denormals-are-zero on, as hosts run plug-ins.
#include <benchmark/benchmark.h>

#include "vq/ScopedNoDenormals.h"

int main(int argc, char** argv)
{
    const vq::ScopedNoDenormals noDenormals;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

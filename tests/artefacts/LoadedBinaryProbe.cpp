// A shared object for the artefact tests: answers which file the dynamic loader loaded it from.
#include "jp/plugin/LoadedBinary.h"

#include <string>

extern "C" __attribute__((visibility("default"))) const char* orvane3LoadedBinaryProbe()
{
    static const std::string path = vq::jp::LoadedBinary::path();
    return path.c_str();
}

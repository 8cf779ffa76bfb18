#include "jp/plugin/LoadedBinary.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>

namespace vq::jp {
namespace {

/** An address inside this binary's own data: the loader tells which loaded object holds it. */
const char marker = 0;

} // namespace

std::string LoadedBinary::path()
{
    Dl_info info{};
    link_map* object = nullptr;
    if (dladdr1(&marker, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0 || object == nullptr)
        return {};
    const bool isProgram = object->l_name == nullptr || object->l_name[0] == '\0';
    std::error_code error;
    const auto resolved = std::filesystem::canonical(isProgram ? "/proc/self/exe" : object->l_name, error);
    return error ? std::string() : resolved.string();
}

} // namespace vq::jp

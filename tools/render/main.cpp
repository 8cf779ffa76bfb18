// orvane3-render: runs the Orvane3 engine offline on audio files.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "render/BlockSizer.h"
#include "render/RenderOptions.h"
#include "render/Renderer.h"
#include "vq/ScopedNoDenormals.h"
#include "vq/orvane/v3/Constructor.h"

int main(int argc, char** argv)
{
    const vq::ScopedNoDenormals noDenormals; // as a host runs the engine
    using namespace orvane3::render;

    RenderOptions options;
    std::string error;
    if (!parse_render_options(std::vector<std::string>(argv + 1, argv + argc), options, error))
    {
        std::cerr << "orvane3-render: " << error << "\n\n" << usage();
        return badInput;
    }
    if (options.help)
    {
        std::cout << usage();
        return success;
    }
    // As a host tells a plug-in its largest block: the engine plans its band split for it.
    const std::uint32_t longestBlock = options.blocks.random ? BlockSizer::longestRandomBlock : options.blocks.length;
    const float glideMs = options.glideMs;
    const auto construct = [longestBlock, glideMs](const vq::orvane::v3::parameter::Static& record) {
        return vq::orvane::v3::Constructor{}(record, longestBlock, glideMs);
    };
    return render(options, construct, std::cout, std::cerr);
}

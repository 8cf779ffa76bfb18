// The layers of the repository, checked on its #include lines:
// - core-audio stands alone: no JUCE, nothing of jp/, orvane3/, tools/ or tests/;
// - inside core-audio, the generic modules (every folder of core-audio/src/vq/ but orvane/: FFT, convolution,
//   crossover design, meters, buffers, SIMD, threads, profiling, the error log, the number texts) include nothing
//   of the product engine (core-audio/src/vq/orvane/, which holds the product's tables: the band layout, the
//   channel groups, the parameter records and table); what they need of the product comes in as arguments;
// - jp/, the plug-in framework, includes nothing of the product (orvane3/) and nothing of the engine
//   (core-audio/src/vq/orvane/); of core-audio it uses foundations only (the profiling session's application name,
//   the number texts);
// - orvane3/ and tools/ reach the engine only through its public headers (publicEngineHeaders below);
// - the renderer and the demo-signal tool build without the plug-in: no JUCE, nothing of jp/ or orvane3/;
// - inside jp/ and orvane3/, every folder includes only the folders below it (folderLayers), so no folders
//   include each other in a loop;
// - no include loop among the units of core-audio/, jp/, orvane3/ or tools/.
// The checked tree is the source tree of the build, or the one given with --source-root=DIR.
#include "layering/IncludeGraph.h"
#include "layering/SourceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace {

using vq::test::IncludeGraph;
using Include = IncludeGraph::Include;
namespace fs = std::filesystem;

/**
 * The engine's public headers: its interface, its factory, the records it takes and gives with the parameter
 * table that fills them, and the band layout and channel groups the records are sized by (a folder when the entry
 * ends with "/"). Everything else under core-audio/src/vq/orvane/ is the engine's own.
 * The rest of core-audio (FFT, convolution, crossover design, meters, buffers, threads, profiling, the error
 * log, denormals and SIMD helpers, the number texts) is foundations, public too.
 */
const std::vector<std::string> publicEngineHeaders = {
    "core-audio/src/vq/orvane/v3/Interface.h",
    "core-audio/src/vq/orvane/v3/Constructor.h",
    "core-audio/src/vq/orvane/v3/Meters.h",
    // The band layout and the channel groups the records are sized by.
    "core-audio/src/vq/orvane/v3/BandLayout.h",
    "core-audio/src/vq/orvane/v3/ChannelGroups.h",
    // The records, and the parameter table that fills the per-block record.
    "core-audio/src/vq/orvane/v3/parameter/",
};

/** Named exceptions: (file, included engine header) with the reason in the comment. */
const std::vector<std::pair<std::string, std::string>> allowedEngineIncludes = {
    // The renderer's report line names the oversampling factor, which only the engine's set-up declares.
    {"tools/render/Renderer.cpp", "core-audio/src/vq/orvane/v3/StaticSetup.h"},
};

/** The framework's folders from the top down: each may include the ones after it. */
const std::vector<std::string> frameworkChain = {"jp/gui",    "jp/gui/widgets", "jp/gui/look", "jp/plugin",
                                                 "jp/update", "jp/settings",    "jp/readers"};

/** The framework's folders from `first` down. */
std::vector<std::string> frameworkFrom(const std::string& first)
{
    return {std::find(frameworkChain.begin(), frameworkChain.end(), first), frameworkChain.end()};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/**
 * Every folder of the plug-in's code and the folders its files may include besides their own. The product
 * (orvane3/) stands on the framework (jp/). In the product the processor at the root composes the editor and
 * the hosting of the engine; the editor stands on its widgets, the widgets on their toggles, and all of them on
 * the parameter state, as the hosting does; the editor and the hosting know nothing of each other. In the
 * framework the editor shell (gui/) stands on its widgets, they on the look and feel, it on the processor base
 * (plugin/), which stands on the update check, the settings files and the readers of outside bytes, in that
 * order; the adapters the patched JUCE wrappers call (wrappers/) stand on the processor base, the settings and
 * the readers. Nothing points back up, so no two folders include each other.
 */
const std::map<std::string, std::vector<std::string>> folderLayers = {
    {"orvane3",
     joined({"orvane3/editor", "orvane3/editor/widgets", "orvane3/editor/widgets/toggles", "orvane3/hosting",
             "orvane3/state"},
            frameworkFrom("jp/gui"))},
    {"orvane3/editor",
     joined({"orvane3/editor/widgets", "orvane3/editor/widgets/toggles", "orvane3/state"}, frameworkFrom("jp/gui"))},
    {"orvane3/editor/widgets", joined({"orvane3/editor/widgets/toggles", "orvane3/state"}, frameworkFrom("jp/gui"))},
    {"orvane3/editor/widgets/toggles", joined({"orvane3/state"}, frameworkFrom("jp/gui"))},
    {"orvane3/hosting", joined({"orvane3/state"}, frameworkFrom("jp/plugin"))},
    {"orvane3/state", frameworkFrom("jp/plugin")},
    {"jp/gui", frameworkFrom("jp/gui/widgets")},
    {"jp/gui/widgets", frameworkFrom("jp/gui/look")},
    {"jp/gui/look", frameworkFrom("jp/plugin")},
    {"jp/plugin", frameworkFrom("jp/update")},
    {"jp/update", frameworkFrom("jp/settings")},
    {"jp/settings", frameworkFrom("jp/readers")},
    {"jp/readers", {}},
    {"jp/wrappers", {"jp/plugin", "jp/settings", "jp/readers"}},
};

const std::string engineFolder = "core-audio/src/vq/orvane/";
/** The generic modules of core-audio: everything under it but the product engine (engineFolder). */
const std::string coreFolder = "core-audio/src/vq/";

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool isJuce(const Include& include)
{
    return startsWith(include.target, "juce_") || startsWith(include.target, "Juce");
}

bool isEngineInternal(const std::string& path)
{
    return startsWith(path, engineFolder) &&
           std::none_of(publicEngineHeaders.begin(), publicEngineHeaders.end(),
                        [&path](const std::string& header) { return startsWith(path, header); });
}

bool isAllowedException(const Include& include)
{
    return std::find(allowedEngineIncludes.begin(), allowedEngineIncludes.end(),
                     std::make_pair(include.file, include.resolved)) != allowedEngineIncludes.end();
}

const IncludeGraph& sourceTree()
{
    static const auto graph = IncludeGraph::scan(vq::test::sourceRoot(), {"core-audio", "jp", "orvane3", "tools"});
    return graph;
}

/** The includes of files under `from` that `forbidden` picks, one line each ("file:line includes target"). */
std::string findViolations(const std::vector<std::string>& from, const std::function<bool(const Include&)>& forbidden)
{
    std::ostringstream report;
    for (const auto& include : sourceTree().includes())
        if (std::any_of(from.begin(), from.end(),
                        [&include](const std::string& folder) { return startsWith(include.file, folder); }) &&
            forbidden(include))
            report << include.file << ":" << include.line << " includes " << include.target << "\n";
    return report.str();
}

void expectNone(const std::string& violations)
{
    EXPECT_TRUE(violations.empty()) << violations;
}

TEST(Layering, SourceTreeIsFound)
{
    // An empty scan would pass every rule below.
    const auto& includes = sourceTree().includes();
    const auto count = [&includes](const std::string& folder) {
        return std::count_if(includes.begin(), includes.end(),
                             [&folder](const Include& include) { return startsWith(include.file, folder); });
    };
    for (const auto* folder : {"core-audio/", "jp/", "orvane3/", "tools/"})
        EXPECT_GT(count(folder), 10) << folder << " under " << vq::test::sourceRoot();
}

TEST(Layering, CoreAudioIncludesNoJuceAndNothingAboveIt)
{
    const auto aboveCoreAudio = [](const Include& include) {
        return isJuce(include) || (!include.resolved.empty() && !startsWith(include.resolved, "core-audio/"));
    };
    expectNone(findViolations({"core-audio/"}, aboveCoreAudio));
}

TEST(Layering, GenericCoreIncludesNothingOfTheProductEngine)
{
    std::ostringstream report;
    for (const auto& include : sourceTree().includes())
        if (startsWith(include.file, coreFolder) && !startsWith(include.file, engineFolder) &&
            startsWith(include.resolved, engineFolder))
            report << include.file << ":" << include.line << " includes " << include.target << "\n";
    expectNone(report.str());
}

TEST(Layering, FrameworkIncludesNothingOfTheProductOrTheEngine)
{
    const auto productOrEngine = [](const Include& include) {
        return startsWith(include.resolved, "orvane3/") || startsWith(include.resolved, "tools/") ||
               startsWith(include.resolved, engineFolder);
    };
    expectNone(findViolations({"jp/"}, productOrEngine));
}

TEST(Layering, ProductAndToolsReachTheEngineOnlyThroughItsPublicHeaders)
{
    const auto engineInternal = [](const Include& include) {
        return isEngineInternal(include.resolved) && !isAllowedException(include);
    };
    expectNone(findViolations({"orvane3/", "tools/"}, engineInternal));
}

TEST(Layering, RendererAndDemoSignalBuildWithoutThePlugin)
{
    const auto plugin = [](const Include& include) {
        return isJuce(include) || startsWith(include.resolved, "jp/") || startsWith(include.resolved, "orvane3/");
    };
    expectNone(findViolations({"tools/render/", "tools/demo-signal/"}, plugin));
}

std::string folderOf(const std::string& path)
{
    return fs::path(path).parent_path().generic_string();
}

TEST(Layering, PluginFoldersIncludeOnlyTheFoldersBelowThem)
{
    std::ostringstream report;
    for (const auto& include : sourceTree().includes())
    {
        if (!startsWith(include.file, "jp/") && !startsWith(include.file, "orvane3/"))
            continue;
        const auto from = folderOf(include.file);
        const auto layer = folderLayers.find(from);
        if (layer == folderLayers.end())
        {
            report << include.file << ": folder " << from << " has no place in the layer order\n";
            continue;
        }
        if (!startsWith(include.resolved, "jp/") && !startsWith(include.resolved, "orvane3/"))
            continue;
        const auto to = folderOf(include.resolved);
        if (to != from && std::find(layer->second.begin(), layer->second.end(), to) == layer->second.end())
            report << include.file << ":" << include.line << " includes " << include.target << " (" << to
                   << " is not below " << from << ")\n";
    }
    expectNone(report.str());
}

TEST(Layering, NoTwoPluginFoldersIncludeEachOther)
{
    // The folders as units: a loop between folders shows even where the order above would let it pass.
    IncludeGraph::UnitEdges folders;
    for (const auto& include : sourceTree().includes())
        if ((startsWith(include.file, "jp/") || startsWith(include.file, "orvane3/")) &&
            (startsWith(include.resolved, "jp/") || startsWith(include.resolved, "orvane3/")) &&
            folderOf(include.file) != folderOf(include.resolved))
            folders[folderOf(include.file)].insert(folderOf(include.resolved));
    std::ostringstream report;
    for (const auto& loop : IncludeGraph::loops(folders))
    {
        report << "folders in an include loop:";
        for (const auto& folder : loop)
            report << " " << folder;
        report << "\n";
    }
    expectNone(report.str());
}

TEST(Layering, NoIncludeLoopInAnyLayer)
{
    const std::vector<std::string> layers = {"core-audio/", "jp/", "orvane3/", "tools/"};
    const auto edges = sourceTree().unitEdges(layers);
    std::ostringstream report;
    for (const auto& loop : IncludeGraph::loops(edges))
    {
        report << loop.size() << " units in an include loop:";
        for (const auto& unit : loop)
            report << " " << unit;
        report << "\n";
        // The includes inside the loop: breaking one of them on every cycle breaks the loop.
        for (const auto& include : sourceTree().includes())
            if (std::binary_search(loop.begin(), loop.end(), IncludeGraph::unitOf(include.file)) &&
                std::binary_search(loop.begin(), loop.end(), IncludeGraph::unitOf(include.resolved)) &&
                IncludeGraph::unitOf(include.file) != IncludeGraph::unitOf(include.resolved))
                report << "    " << include.file << ":" << include.line << " includes " << include.target << "\n";
    }
    expectNone(report.str());
}

/** The loop finder on small trees written to a temporary folder. */
class IncludeLoops : public ::testing::Test
{
protected:
    IncludeLoops()
    {
        std::mt19937 random(std::random_device{}());
        root = fs::temp_directory_path() / ("orvane3-layering-" + std::to_string(random()));
        fs::create_directories(root);
    }
    ~IncludeLoops() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    /** Files and the lines each holds. */
    void write(const std::map<std::string, std::vector<std::string>>& files)
    {
        for (const auto& [path, lines] : files)
        {
            fs::create_directories((root / path).parent_path());
            std::ofstream out(root / path);
            for (const auto& line : lines)
                out << line << "\n";
        }
    }

    std::vector<std::vector<std::string>> loops()
    {
        return IncludeGraph::loops(IncludeGraph::scan(root, {"jp"}).unitEdges({"jp/"}));
    }

    fs::path root;
};

TEST_F(IncludeLoops, FindsTheLoopsOfSmallTrees)
{
    using Loops = std::vector<std::vector<std::string>>;
    const struct
    {
        const char* name;
        std::map<std::string, std::vector<std::string>> files;
        Loops expected;
    } cases[] = {
        {"a chain", {{"jp/A.h", {"#include \"jp/B.h\""}}, {"jp/B.h", {"#include \"jp/C.h\""}}, {"jp/C.h", {}}}, {}},
        {"a file including its own header", {{"jp/A.h", {}}, {"jp/A.cpp", {"#include \"jp/A.h\""}}}, {}},
        {"a loop closed by an implementation file",
         {{"jp/A.h", {"#include \"jp/B.h\""}}, {"jp/B.h", {}}, {"jp/B.cpp", {"#  include \"jp/A.h\""}}},
         {{"jp/A", "jp/B"}}},
        {"a quoted include found beside the file",
         {{"jp/A.h", {"#include \"B.h\""}}, {"jp/B.h", {}}, {"jp/B.cpp", {"#include <jp/A.h>"}}},
         {{"jp/A", "jp/B"}}},
        {"includes outside the tree and commented out",
         {{"jp/A.h", {"#include <vector>", "#include \"juce_core/juce_core.h\"", "// #include \"jp/B.h\""}},
          {"jp/B.h", {"#include \"jp/A.h\""}}},
         {}},
        {"two loops and a unit between them",
         {{"jp/A.h", {"#include \"jp/B.h\""}},
          {"jp/B.h", {"#include \"jp/A.h\"", "#include \"jp/C.h\""}},
          {"jp/C.h", {"#include \"jp/D.h\""}},
          {"jp/D.h", {"#include \"jp/E.h\""}},
          {"jp/E.h", {}},
          {"jp/E.cpp", {"#include \"jp/D.h\""}}},
         {{"jp/A", "jp/B"}, {"jp/D", "jp/E"}}},
    };
    for (const auto& c : cases)
    {
        fs::remove_all(root);
        fs::create_directories(root);
        write(c.files);
        EXPECT_EQ(loops(), c.expected) << c.name;
    }
}

} // namespace

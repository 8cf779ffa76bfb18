/*
 * Turns the repository's sources into a graph for the layering checks: scan walks the given
 * folders, records every #include line with the repository file it resolves to, if any, and keeps
 * them in file-path order. unitEdges then folds those lines into edges between units (paths
 * without extension) inside the given prefixes, and loops finds the strongly connected components
 * of such a graph. Resolution tries the including file's folder for quoted includes, then the
 * shared include folders in order.
 */
#include "layering/IncludeGraph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

namespace vq::test {
namespace fs = std::filesystem;

namespace {

/** The folders every target of the build has on its include path, relative to the repository root. */
const char* const includeFolders[] = {"", "core-audio/src", "tools", "tests"};

bool isSource(const fs::path& file)
{
    const auto extension = file.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc";
}

/** The repository path of `candidate` when it names a file inside the repository; else empty. */
std::string repositoryPath(const fs::path& root, const fs::path& candidate)
{
    std::error_code error;
    // The error_code form returns false for a missing path instead of throwing, so a lookup that
    // finds nothing simply moves on.
    if (!fs::is_regular_file(candidate, error))
        return {};
    const auto relative = candidate.lexically_normal().lexically_relative(root);
    const auto text = relative.generic_string();
    // A candidate outside the root comes out starting with "..", e.g. root /r and /r/jp/../../x.h
    // give "../x.h", which is rejected.
    return text.empty() || text.rfind("..", 0) == 0 ? std::string() : text;
}

std::string resolve(const fs::path& root, const fs::path& file, const std::string& target, bool quoted)
{
    // Only quoted includes look beside the including file; angle-bracket includes go straight to
    // the include folders.
    if (quoted)
        if (auto beside = repositoryPath(root, (root / file).parent_path() / target); !beside.empty())
            return beside;
    // The first folder that holds the target wins, with "" meaning the repository root itself.
    for (const auto* folder : includeFolders)
        if (auto found = repositoryPath(root, root / folder / target); !found.empty())
            return found;
    return {};
}

bool startsWithAny(const std::string& path, const std::vector<std::string>& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&path](const std::string& prefix) { return path.rfind(prefix, 0) == 0; });
}

} // namespace

IncludeGraph IncludeGraph::scan(const fs::path& root, const std::vector<std::string>& folders)
{
    // Anchored at the line start, so "// #include" lines never match; group 1 is the opening
    // delimiter, group 2 the target.
    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    const auto base = root.lexically_normal();

    std::vector<fs::path> files;
    for (const auto& folder : folders)
    {
        std::error_code error;
        // Any iteration error ends the walk of that folder quietly, so a missing folder adds no
        // files.
        for (fs::recursive_directory_iterator it(base / folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file() && isSource(it->path()))
                files.push_back(it->path().lexically_relative(base));
    }
    // Sorting fixes the order of the recorded lines regardless of how the filesystem lists
    // entries.
    std::sort(files.begin(), files.end());

    IncludeGraph graph;
    for (const auto& file : files)
    {
        std::ifstream in(base / file);
        std::string text;
        std::smatch match;
        for (int line = 1; std::getline(in, text); ++line)
            if (std::regex_search(text, match, includeLine))
            {
                const auto target = match[2].str();
                graph.lines.push_back(
                    {file.generic_string(), line, target, resolve(base, file, target, match[1].str() == "\"")});
            }
    }
    return graph;
}

std::string IncludeGraph::unitOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot only counts after the last slash: "jp/A.h" gives "jp/A", while "jp/a.b/C" stays
    // unchanged.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

IncludeGraph::UnitEdges IncludeGraph::unitEdges(const std::vector<std::string>& prefixes) const
{
    UnitEdges edges;
    for (const auto& include : lines)
    {
        if (!startsWithAny(include.file, prefixes))
            continue;
        const auto from = unitOf(include.file);
        // Creates the unit even with no outgoing edges, so it still appears as a node for loops.
        edges[from];
        if (include.resolved.empty() || !startsWithAny(include.resolved, prefixes))
            continue;
        // A unit's own header (A.cpp including A.h) adds no edge and so never forms a loop.
        if (const auto to = unitOf(include.resolved); to != from)
            edges[from].insert(to);
    }
    return edges;
}

std::vector<std::vector<std::string>> IncludeGraph::loops(const UnitEdges& edges)
{
    // Tarjan's strongly connected components.
    std::map<std::string, int> index;
    std::map<std::string, int> lowLink;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::vector<std::string>> found;
    int next = 0;

    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        index[unit] = lowLink[unit] = next++;
        stack.push_back(unit);
        onStack.insert(unit);
        if (const auto out = edges.find(unit); out != edges.end())
            for (const auto& to : out->second)
            {
                if (index.count(to) == 0)
                {
                    visit(to);
                    lowLink[unit] = std::min(lowLink[unit], lowLink[to]);
                }
                else if (onStack.count(to) != 0)
                    lowLink[unit] = std::min(lowLink[unit], index[to]);
            }
        // Only the first-visited unit of a component pops it off the stack.
        if (lowLink[unit] != index[unit])
            return;
        std::vector<std::string> component;
        for (bool done = false; !done;)
        {
            component.push_back(stack.back());
            done = stack.back() == unit;
            onStack.erase(stack.back());
            stack.pop_back();
        }
        // Single units are dropped, as unitEdges leaves no self edges.
        if (component.size() > 1)
        {
            std::sort(component.begin(), component.end());
            found.push_back(std::move(component));
        }
    };

    // Targets that are not keys are reached through visit, where edges.find finds no edges to
    // follow.
    for (const auto& [unit, unused] : edges)
        if (index.count(unit) == 0)
            visit(unit);
    // Each component is already sorted, so this orders the loops by their first unit.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace vq::test

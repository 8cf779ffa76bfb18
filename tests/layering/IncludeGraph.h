#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vq::test {

/**
 * The #include lines of the repository's own sources and the graph of units
 * they make. A unit is a header and its implementation file together (the
 * path without its extension: "orvane3/editor/FooterBox" stands for FooterBox.h and
 * FooterBox.cpp), so a loop closed by a .cpp file counts like one closed by
 * headers alone.
 *
 * Paths are relative to the repository root with "/" separators. Quoted
 * includes are looked up beside the including file first; both kinds are then
 * looked up in the include folders the build gives every target (the
 * repository root, core-audio/src, tools, tests). An include found in none of
 * them (the standard library, JUCE, GoogleTest) keeps an empty `resolved`.
 *
 * Reads files only; any thread.
 */
class IncludeGraph
{
public:
    /** One #include line. */
    struct Include
    {
        /** The including file. */
        std::string file;
        int line = 0;
        /** The text between the quotes or angle brackets. */
        std::string target;
        /** The included file, or empty when it lies outside the repository. */
        std::string resolved;
    };

    /** Units and the units each includes (a unit including itself is left out). */
    using UnitEdges = std::map<std::string, std::set<std::string>>;

    /** Reads the C++ sources (.h, .hpp, .cpp, .cc) under each of `folders` of the repository at `root`. */
    static IncludeGraph scan(const std::filesystem::path& root, const std::vector<std::string>& folders);

    /** Every #include line read, in file order. */
    const std::vector<Include>& includes() const noexcept { return lines; }

    /** The unit graph of the includes that resolved, restricted to units whose path starts with one of `prefixes`. */
    UnitEdges unitEdges(const std::vector<std::string>& prefixes) const;

    /** The unit of a path: the path without its extension. */
    static std::string unitOf(const std::string& path);

    /**
     * The include loops of a unit graph: its strongly connected components of
     * more than one unit, each sorted, the loops sorted by their first unit.
     */
    static std::vector<std::vector<std::string>> loops(const UnitEdges& edges);

private:
    std::vector<Include> lines;
};

} // namespace vq::test

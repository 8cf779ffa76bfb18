/*
 * Checks how vq::parse_path splits path text into drive, root and components under POSIX and
 * Windows rules, and how vq::error_log_path builds the log file's full path from a HOME value.
 * Each table row runs under SCOPED_TRACE so that a failure names its input.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vq/ErrorLog.h"

namespace {

using vq::PathStyle;

TEST(ParsePath, SplitsDriveRootAndComponents)
{
    struct Case
    {
        const char* text;
        PathStyle style;
        std::string drive, root;
        std::vector<std::string> components;
    };
    // Under both styles, repeated and trailing separators are dropped, "." and ".." stay as
    // components, and a backslash also separates. Only the Windows style takes the text before a
    // colon as a drive, so "/home/a:b" yields drive "/home/a" and the single component "b", and
    // "C:data" has a drive but no root.
    const Case cases[] = {
        {"/Users/x", PathStyle::posix, "", "/", {"Users", "x"}},
        {"./", PathStyle::posix, "", "", {"."}},
        {"", PathStyle::posix, "", "", {}},
        {"a//b/", PathStyle::posix, "", "", {"a", "b"}},
        {"/../x/.", PathStyle::posix, "", "/", {"..", "x", "."}},
        {"\\srv\\x", PathStyle::posix, "", "/", {"srv", "x"}},
        {"/home/a:b", PathStyle::posix, "", "/", {"home", "a:b"}}, // no drives on POSIX systems
        {"C:\\data\\x", PathStyle::windows, "C", "/", {"data", "x"}},
        {"C:data", PathStyle::windows, "C", "", {"data"}},
        {"/home/a:b", PathStyle::windows, "/home/a", "", {"b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const vq::ParsedPath parsed = vq::parse_path(c.text, c.style);
        EXPECT_EQ(parsed.drive, c.drive);
        EXPECT_EQ(parsed.root, c.root);
        EXPECT_EQ(parsed.components, c.components);
    }
    // A null text gives a path with every part empty, the same as the empty-string row.
    const vq::ParsedPath none = vq::make_path(nullptr);
    EXPECT_TRUE(none.drive.empty());
    EXPECT_TRUE(none.root.empty());
    EXPECT_TRUE(none.components.empty());
}

TEST(ErrorLogPath, FileInTheHomeFolder)
{
    struct Case
    {
        const char* home; // null: HOME unset
        PathStyle style;
        const char* path;
    };
    // A null HOME falls back to "./", while an empty HOME gives the bare file name. Doubled or
    // trailing separators in HOME vanish from the result, and a Windows drive comes back as "C:"
    // followed by forward slashes.
    const Case cases[] = {
        {"/Users/x", PathStyle::posix, "/Users/x/vorquell.error.log"},
        {"/Users/x/", PathStyle::posix, "/Users/x/vorquell.error.log"},
        {"/Users//x", PathStyle::posix, "/Users/x/vorquell.error.log"},
        {"/", PathStyle::posix, "/vorquell.error.log"},
        {nullptr, PathStyle::posix, "./vorquell.error.log"},
        {"", PathStyle::posix, "vorquell.error.log"},
        {"/home/a:b", PathStyle::posix, "/home/a:b/vorquell.error.log"},
        {"C:\\Users\\x", PathStyle::windows, "C:/Users/x/vorquell.error.log"},
        {nullptr, PathStyle::windows, "./vorquell.error.log"},
    };
    for (const Case& c : cases)
    {
        // SCOPED_TRACE is given "(unset)" in place of a null HOME.
        SCOPED_TRACE(c.home != nullptr ? c.home : "(unset)");
        EXPECT_EQ(vq::error_log_path(c.home, c.style), c.path);
    }
}

} // namespace

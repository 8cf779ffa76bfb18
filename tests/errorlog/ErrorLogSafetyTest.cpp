// The error log against what a user, another program or another process may have put at its path, its size bound
// and processes appending at once. Every report comes from a forked child with HOME pointing at a scratch folder,
// because the log's path is fixed at the first report of a process; each child gives up after 30 s (SIGALRM), so a
// log that blocks fails its test instead of hanging it.
#include "support/ScratchFolder.h"

#include "vq/ErrorLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

namespace {

using vq::test::readBytes;
using vq::test::ScratchFolder;
using vq::test::writeBytes;

/** The bound the log keeps to: 1 MiB. */
constexpr std::size_t bound = 1024 * 1024;

class ErrorLogSafety : public ::testing::Test
{
protected:
    std::string logPath() const { return folder.path("vorquell.error.log"); }
    std::string oldPath() const { return folder.path("vorquell.error.log.old"); }

    /** In a child: HOME is the scratch folder, and the child dies if it is still running after 30 s. */
    void beChild() const
    {
        ::alarm(30);
        ::setenv("HOME", folder.path().c_str(), 1);
    }

    /**
     * Starts `work` in forked children, one per entry, released together once all are running, with standard
     * error sent to /dev/null; true when each ended with status 0.
     */
    bool runChildren(const std::vector<std::function<void()>>& work) const
    {
        int gate[2];
        if (::pipe(gate) != 0)
            return false;
        std::vector<pid_t> children;
        for (const auto& job : work)
        {
            const pid_t child = ::fork();
            if (child == 0)
            {
                beChild();
                ::close(gate[1]);
                char released;
                // Blocks until the parent closes its end.
                if (::read(gate[0], &released, 1) != 0)
                    ::_exit(2);
                const int quiet = ::open("/dev/null", O_WRONLY);
                ::dup2(quiet, STDERR_FILENO);
                job();
                ::_exit(0);
            }
            children.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        bool allPassed = true;
        for (const pid_t child : children)
        {
            int status = 0;
            allPassed =
                ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allPassed;
        }
        return allPassed;
    }

    ScratchFolder folder;
};

mode_t kindOf(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

std::string linkText(const std::string& path)
{
    char text[4096];
    const ssize_t length = ::readlink(path.c_str(), text, sizeof text);
    return length < 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Nothing at the log's path but a regular file is opened or written: a FIFO would block the host at the first
// report, a link's target would be written, a device has effects of its own. The report still reaches standard
// error at once.
TEST_F(ErrorLogSafety, LeavesAloneWhatIsNotARegularFile)
{
    struct Case
    {
        const char* name;
        std::function<bool(const ScratchFolder&, const std::string& log)> make;
        std::function<void(const ScratchFolder&, const std::string& log)> check;
    };
    int reader = -1;
    const Case cases[] = {
        {"a FIFO without a reader",
         [](const ScratchFolder&, const std::string& log) { return ::mkfifo(log.c_str(), 0644) == 0; },
         [](const ScratchFolder&, const std::string& log) { EXPECT_EQ(kindOf(log), S_IFIFO); }},
        {"a FIFO with a reader",
         [&reader](const ScratchFolder&, const std::string& log) {
             reader = ::mkfifo(log.c_str(), 0644) == 0 ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
             return reader >= 0;
         },
         [&reader](const ScratchFolder&, const std::string&) {
             char byte;
             EXPECT_EQ(::read(reader, &byte, 1), 0) << "something was written into the FIFO";
             ::close(reader);
         }},
        {"a link to a file",
         [](const ScratchFolder& f, const std::string& log) {
             writeBytes(f.path("dotfile"), "not a log\n");
             return ::symlink("dotfile", log.c_str()) == 0;
         },
         [](const ScratchFolder& f, const std::string& log) {
             EXPECT_EQ(readBytes(f.path("dotfile")), "not a log\n");
             EXPECT_EQ(linkText(log), "dotfile");
         }},
        {"a link to a device",
         [](const ScratchFolder&, const std::string& log) { return ::symlink("/dev/null", log.c_str()) == 0; },
         [](const ScratchFolder&, const std::string& log) { EXPECT_EQ(linkText(log), "/dev/null"); }},
        {"a dangling link",
         [](const ScratchFolder&, const std::string& log) { return ::symlink("absent", log.c_str()) == 0; },
         [](const ScratchFolder& f, const std::string& log) {
             EXPECT_EQ(kindOf(f.path("absent")), 0u);
             EXPECT_EQ(linkText(log), "absent");
         }},
        {"a folder", [](const ScratchFolder&, const std::string& log) { return ::mkdir(log.c_str(), 0755) == 0; },
         [](const ScratchFolder& f, const std::string&) { EXPECT_TRUE(f.names("vorquell.error.log").empty()); }},
        {"a device (needs the right to make one)",
         [](const ScratchFolder&, const std::string& log) {
             return ::mknod(log.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         [](const ScratchFolder&, const std::string& log) { EXPECT_EQ(kindOf(log), S_IFCHR); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(logPath());
        std::filesystem::remove(folder.path("dotfile"));
        if (!c.make(folder, logPath()))
        {
            std::cout << "not made here (" << std::strerror(errno) << "): " << c.name << "\n";
            continue;
        }
        EXPECT_EXIT(
            {
                beChild();
                vq::report_problem("a report");
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "^a report\n$");
        c.check(folder, logPath());
        EXPECT_EQ(kindOf(oldPath()), 0u);
    }
}

// A log file the process may not write (another user's, or made read-only) is skipped, not waited for.
TEST_F(ErrorLogSafety, SkipsAFileItMayNotWrite)
{
    writeBytes(logPath(), "kept\n");
    ASSERT_EQ(::chmod(logPath().c_str(), 0444), 0);
    // Root writes anything: the child then reports as an ordinary user, reaching the folder through its working
    // folder (the temporary folders above it may be closed to others).
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    EXPECT_EXIT(
        {
            ::alarm(30);
            if (::chdir(folder.path().c_str()) != 0)
                std::exit(2);
            ::setenv("HOME", ".", 1);
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::exit(3);
            vq::report_failed_assertion("r.cpp", 9, "readonly");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^r\\.cpp \\(9\\): ASSERTION readonly failed\n$");
    EXPECT_EQ(readBytes(logPath()), "kept\n");
}

TEST_F(ErrorLogSafety, RotatesOnceALineWouldTakeTheFilePastOneMebibyte)
{
    const std::string line = "a.cpp (1): ASSERTION rotation failed\n";
    struct Case
    {
        const char* name;
        std::size_t before; // bytes in the log before the report
        bool rotates;
    };
    const Case cases[] = {
        {"the line fits exactly", bound - line.size(), false},
        {"one byte too many", bound - line.size() + 1, true},
        {"a full log", bound, true},
        {"a log past the bound (written by an older version)", 3 * bound, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(oldPath());
        std::string before;
        while (before.size() < c.before)
            before += "earlier report " + std::to_string(before.size()) + "\n";
        before.resize(c.before - 1);
        before += "\n";
        writeBytes(logPath(), before);
        writeBytes(oldPath() + ".bystander", "untouched");

        EXPECT_EXIT(
            {
                beChild();
                vq::report_failed_assertion("a.cpp", 1, "rotation");
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "^a\\.cpp \\(1\\): ASSERTION rotation failed\n$");
        if (c.rotates)
        {
            EXPECT_EQ(readBytes(oldPath()), before);
            EXPECT_EQ(readBytes(logPath()), line);
        }
        else
        {
            EXPECT_EQ(kindOf(oldPath()), 0u);
            EXPECT_EQ(readBytes(logPath()), before + line);
            EXPECT_EQ(readBytes(logPath())->size(), bound);
        }
    }
}

// Over many reports the log and its old part each stay within the bound, and together they hold the newest
// reports without a gap.
TEST_F(ErrorLogSafety, StaysBoundedAndKeepsTheNewestReports)
{
    constexpr int reports = 3000;
    const std::string padding(990, '.');
    ASSERT_TRUE(runChildren({[&padding] {
        for (int i = 0; i < reports; ++i)
            vq::report_problem("report " + std::to_string(i) + " " + padding);
    }}));
    const auto old = readBytes(oldPath());
    const auto log = readBytes(logPath());
    ASSERT_TRUE(old && log);
    EXPECT_LE(old->size(), bound);
    EXPECT_LE(log->size(), bound);
    EXPECT_GT(old->size() + log->size(), bound);

    std::vector<std::string> lines = linesOf(*old);
    const std::vector<std::string> newer = linesOf(*log);
    lines.insert(lines.end(), newer.begin(), newer.end());
    ASSERT_FALSE(lines.empty());
    const int first = reports - static_cast<int>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], "report " + std::to_string(first + static_cast<int>(i)) + " " + padding) << i;
}

// When the full log cannot be renamed (a folder where its old part goes), new reports are dropped from the file
// rather than growing it; a link there is replaced, not followed.
TEST_F(ErrorLogSafety, TheBoundHoldsWhenTheOldPartIsInTheWay)
{
    const std::string full(bound, 'f');
    {
        SCOPED_TRACE("a folder");
        writeBytes(logPath(), full);
        ASSERT_EQ(::mkdir(oldPath().c_str(), 0755), 0);
        EXPECT_EXIT(
            {
                beChild();
                vq::report_problem("dropped from the file");
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "^dropped from the file\n$");
        EXPECT_EQ(readBytes(logPath()), full);
        EXPECT_TRUE(folder.names("vorquell.error.log.old").empty());
        ASSERT_EQ(::rmdir(oldPath().c_str()), 0);
    }
    {
        SCOPED_TRACE("a link");
        writeBytes(folder.path("elsewhere"), "not a log\n");
        ASSERT_EQ(::symlink("elsewhere", oldPath().c_str()), 0);
        EXPECT_EXIT(
            {
                beChild();
                vq::report_problem("after the link");
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "^after the link\n$");
        EXPECT_EQ(readBytes(folder.path("elsewhere")), "not a log\n");
        EXPECT_EQ(kindOf(oldPath()), S_IFREG);
        EXPECT_EQ(readBytes(oldPath()), full);
        EXPECT_EQ(readBytes(logPath()), "after the link\n");
    }
}

// A process stopped (in a debugger, say) while it renames the full log holds the file's lock: others neither wait
// for it nor grow the file past a sixteenth of the bound beyond it; once it is gone, the next report renames.
TEST_F(ErrorLogSafety, AStalledRenameNeitherBlocksNorGrowsTheLogPastItsCeiling)
{
    const std::string full(bound, 'f');
    writeBytes(logPath(), full);
    const int held = ::open(logPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const std::string padding(1000, '+');
    ASSERT_TRUE(runChildren({[&padding] {
        for (int i = 0; i < 200; ++i)
            vq::report_problem("while stalled " + std::to_string(i) + " " + padding);
    }}));
    const auto log = readBytes(logPath());
    ASSERT_TRUE(log);
    EXPECT_LE(log->size(), bound + bound / 16);
    EXPECT_GT(log->size(), bound + bound / 16 - padding.size() - 30);
    EXPECT_EQ(log->compare(0, full.size(), full), 0);
    EXPECT_EQ(kindOf(oldPath()), 0u);

    ::close(held);
    ASSERT_TRUE(runChildren({[] { vq::report_problem("after the stall"); }}));
    EXPECT_EQ(readBytes(oldPath()), log);
    EXPECT_EQ(readBytes(logPath()), "after the stall\n");
}

/** "process <p> line <i> <padding>": p and i, or false when the line is not whole. */
bool parseLine(const std::string& line, const std::string& padding, int& process, int& index)
{
    int consumed = 0;
    if (std::sscanf(line.c_str(), "process %d line %d %n", &process, &index, &consumed) != 2)
        return false;
    return line.compare(static_cast<std::size_t>(consumed), std::string::npos, padding) == 0;
}

// Several processes (a host runs plug-ins in several) reporting at once: every line whole, none lost, each
// process's in its order.
TEST_F(ErrorLogSafety, ProcessesAppendingAtOnceWriteWholeLines)
{
    constexpr int processes = 4;
    constexpr int linesEach = 1500;
    const std::string padding(60, '-');
    std::vector<std::function<void()>> work;
    for (int p = 0; p < processes; ++p)
        work.push_back([p, &padding] {
            for (int i = 0; i < linesEach; ++i)
                vq::report_problem("process " + std::to_string(p) + " line " + std::to_string(i) + " " + padding);
        });
    ASSERT_TRUE(runChildren(work));

    std::map<int, int> next;
    const auto lines = linesOf(*readBytes(logPath()));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(processes * linesEach));
    for (const std::string& line : lines)
    {
        int process = -1, index = -1;
        ASSERT_TRUE(parseLine(line, padding, process, index)) << line;
        ASSERT_EQ(index, next[process]++) << line;
    }
}

// The same while the log is being rotated: lines whole, each process's in order across the old part and the log,
// and both parts within the bound but for what processes append while another renames the full file (at most a
// sixteenth of the bound, plus the line each process may have checked against the size before the others wrote).
TEST_F(ErrorLogSafety, ProcessesRotatingAtOnceKeepWholeLinesAndTheBound)
{
    constexpr int processes = 4;
    constexpr int linesEach = 1500;
    const std::string padding(500, '=');
    const auto lineOf = [&padding](int p, int i) {
        return "process " + std::to_string(p) + " line " + std::to_string(i) + " " + padding;
    };
    std::vector<std::function<void()>> work;
    for (int p = 0; p < processes; ++p)
        work.push_back([p, &lineOf] {
            for (int i = 0; i < linesEach; ++i)
                vq::report_problem(lineOf(p, i));
        });
    ASSERT_TRUE(runChildren(work));
    // Once they are done, a last report lands at the end of the log.
    ASSERT_TRUE(runChildren({[&lineOf] { vq::report_problem(lineOf(processes, 0)); }}));

    const std::size_t ceiling = bound + bound / 16 + processes * (lineOf(0, linesEach).size() + 1);
    const auto old = readBytes(oldPath());
    const auto log = readBytes(logPath());
    ASSERT_TRUE(old && log);
    EXPECT_LE(old->size(), ceiling);
    EXPECT_LE(log->size(), ceiling);
    std::map<int, int> last;
    for (const auto* part : {&*old, &*log})
        for (const std::string& line : linesOf(*part))
        {
            int process = -1, index = -1;
            ASSERT_TRUE(parseLine(line, padding, process, index)) << line.substr(0, 80);
            const auto previous = last.find(process);
            ASSERT_TRUE(previous == last.end() || index > previous->second) << line.substr(0, 80);
            last[process] = index;
        }
    EXPECT_EQ(linesOf(*log).back(), lineOf(processes, 0));
}

// error_log() writes whole lines to the file at each flush, and nothing to standard error.
TEST_F(ErrorLogSafety, TheStreamWritesWholeLinesAtEachFlush)
{
    EXPECT_EXIT(
        {
            beChild();
            vq::error_log() << "part " << 1 << std::flush;
            if (kindOf(logPath()) != 0)
                std::exit(2); // a part of a line was written
            vq::error_log() << " rest" << std::endl << "second line\nno end yet" << std::flush;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(readBytes(logPath()), "part 1 rest\nsecond line\n");
}

} // namespace

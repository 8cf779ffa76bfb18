// Every case runs in a forked child with HOME pointing at a fresh folder, because
// the log is opened once per process. Nothing in this executable's own process
// writes to the log.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "vq/ErrorLog.h"
#include "vq/filter/crossover/FilterSet.h"
#include "vq/filter/crossover/MinimalPhase.h"

namespace {

class ErrorLogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "errorlog.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        logPath = folder + "/vorquell.error.log";
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    bool logExists() const { return std::ifstream(logPath).good(); }

    std::string logText() const
    {
        std::ifstream file(logPath);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // In the child: HOME is the test folder.
    void useFolderAsHome() const { setenv("HOME", folder.c_str(), 1); }

    std::string folder;
    std::string logPath;
};

const char* const reportLine = "core-audio/src/vq/filter/crossover/MinimalPhase\\.cpp \\([0-9]+\\): ASSERTION "
                               "delay >= start_delay failed\n";

/** The report line with any line number. */
bool isReportLine(const std::string& text)
{
    const std::string head = "core-audio/src/vq/filter/crossover/MinimalPhase.cpp (";
    const std::string tail = "): ASSERTION delay >= start_delay failed\n";
    if (text.size() <= head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
    return number.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(ErrorLogFile, DesignReportIsAppendedToTheFileAndGoesToStandardError)
{
    std::ofstream(logPath) << "an earlier process's report\n";
    // Below 10 Hz the 4096-tap low-passes no longer slow down as the cutoff falls: the one at
    // 1 Hz measures about 2060 samples, less than the 2590 of the one at 5 Hz above it.
    EXPECT_EXIT(
        {
            useFolderAsHome();
            vq::filter::crossover::FilterSet<double> set;
            vq::filter::crossover::MinimalPhase<double>()(set, 44100.0, 4, {1.0, 5.0});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), std::string("^") + reportLine + "$");
    const std::string earlier = "an earlier process's report\n";
    ASSERT_EQ(logText().compare(0, earlier.size(), earlier), 0) << logText();
    EXPECT_TRUE(isReportLine(logText().substr(earlier.size()))) << logText();
}

// The report does not stop the design: it finishes the remaining crossover steps, and the bank
// still adds up to a single unit impulse that the bank-delay search finds. The child's exit status
// carries the outcome (1: refused, 2: not a unit impulse, 3: search disagrees).
TEST_F(ErrorLogFile, AReportedDesignGoesOnAndFinishes)
{
    EXPECT_EXIT(
        {
            useFolderAsHome();
            vq::filter::crossover::FilterSet<double> set;
            if (!vq::filter::crossover::MinimalPhase<double>()(set, 44100.0, 4, {1.0, 5.0}) || set.filterCount != 3)
                std::exit(1);
            std::vector<double> sum(set.tapsPerFilter, 0.0);
            for (std::uint32_t z = 0; z < set.filterCount; ++z)
                for (std::size_t i = 0; i < sum.size(); ++i)
                    sum[i] += set.filter(z)[i];
            std::size_t peak = 0;
            for (std::size_t i = 0; i < sum.size(); ++i)
                if (std::fabs(sum[i]) > std::fabs(sum[peak]))
                    peak = i;
            for (std::size_t i = 0; i < sum.size(); ++i)
                if (std::fabs(sum[i] - (i == peak ? 1.0 : 0.0)) > 1e-9)
                    std::exit(2);
            const auto delay = vq::filter::crossover::MinimalPhase<double>::bank_delay(set);
            std::exit(delay && *delay == peak ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), std::string("^") + reportLine + "$");
}

TEST_F(ErrorLogFile, NoReportLeavesNoFile)
{
    EXPECT_EXIT(
        {
            useFolderAsHome();
            vq::filter::crossover::FilterSet<float> set;
            vq::filter::crossover::MinimalPhase<float>()(set, 44100.0f, 4, {});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_FALSE(logExists());
}

// Reports of earlier runs and of other processes stay: each process appends.
TEST_F(ErrorLogFile, EachProcessAppendsToTheFile)
{
    std::ofstream(logPath) << "an earlier run's report\n";
    for (const char* condition : {"first", "second"})
        EXPECT_EXIT(
            {
                useFolderAsHome();
                vq::report_failed_assertion("a.cpp", 7, condition);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(logText(), "an earlier run's report\na.cpp (7): ASSERTION first failed\na.cpp (7): ASSERTION second "
                         "failed\n");
}

TEST_F(ErrorLogFile, ConcurrentReportsStayWholeLines)
{
    constexpr int threadCount = 8;
    constexpr int reportsPerThread = 200;
    EXPECT_EXIT(
        {
            useFolderAsHome();
            std::vector<std::thread> threads;
            for (int t = 0; t < threadCount; ++t)
                threads.emplace_back([t] {
                    // Failed assertions and reports of other kinds, from threads of their own.
                    const std::string condition = "thread " + std::to_string(t) + " condition";
                    for (int i = 0; i < reportsPerThread; ++i)
                        if (t % 2 == 0)
                            vq::report_failed_assertion("concurrent.cpp", 1000 + t, condition.c_str());
                        else
                            vq::report_problem("a report of thread " + std::to_string(t));
                });
            for (auto& thread : threads)
                thread.join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    std::set<std::string> expected;
    for (int t = 0; t < threadCount; ++t)
        expected.insert(t % 2 == 0 ? "concurrent.cpp (" + std::to_string(1000 + t) + "): ASSERTION thread " +
                                         std::to_string(t) + " condition failed"
                                   : "a report of thread " + std::to_string(t));
    std::istringstream text(logText());
    int lines = 0;
    for (std::string line; std::getline(text, line); ++lines)
        ASSERT_EQ(expected.count(line), 1u) << "line " << lines << ": " << line;
    EXPECT_EQ(lines, threadCount * reportsPerThread);
}

// A problem report is the message as it is, one line in the file and on standard error, never inside another line.
TEST_F(ErrorLogFile, ProblemReportsAreWholeLinesBesideAssertionReports)
{
    constexpr int reportsPerThread = 200;
    const std::string problem =
        "Settings file /x/y.settings could not be read (too deep); kept as /x/y.settings.damaged-1";
    EXPECT_EXIT(
        {
            useFolderAsHome();
            vq::report_problem(problem);
            std::thread assertions([] {
                for (int i = 0; i < reportsPerThread; ++i)
                    vq::report_failed_assertion("a.cpp", 5, "c");
            });
            for (int i = 0; i < reportsPerThread; ++i)
                vq::report_problem("problem " + std::to_string(i));
            assertions.join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^Settings file /x/y\\.settings could not be read \\(too deep\\); kept as ");

    std::istringstream text(logText());
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, problem);
    int problems = 0, assertions = 0;
    for (; std::getline(text, line);)
    {
        if (line == "a.cpp (5): ASSERTION c failed")
        {
            ++assertions;
        }
        else
        {
            ASSERT_EQ(line, "problem " + std::to_string(problems++));
        }
    }
    EXPECT_EQ(problems, reportsPerThread);
    EXPECT_EQ(assertions, reportsPerThread);
}

// A report from an exit handler that runs after those of the error log itself (registered before its first use)
// still reaches the file and standard error.
TEST_F(ErrorLogFile, ReportsFromLateExitHandlersStillArrive)
{
    EXPECT_EXIT(
        {
            useFolderAsHome();
            std::atexit([] { vq::report_failed_assertion("late.cpp", 2, "late"); });
            vq::report_failed_assertion("early.cpp", 1, "early");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^early\\.cpp \\(1\\): ASSERTION early failed\n(late\\.cpp \\(2\\): ASSERTION late failed\n)+$");
    EXPECT_EQ(logText(), "early.cpp (1): ASSERTION early failed\nlate.cpp (2): ASSERTION late failed\n");
}

TEST_F(ErrorLogFile, UnwritableFolderStillReportsToStandardError)
{
    EXPECT_EXIT(
        {
            setenv("HOME", (folder + "/missing/folder").c_str(), 1);
            vq::report_failed_assertion("b.cpp", 3, "x");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^b\\.cpp \\(3\\): ASSERTION x failed\n$");
}

TEST_F(ErrorLogFile, WithoutHomeTheFileGoesToTheWorkingFolder)
{
    EXPECT_EXIT(
        {
            unsetenv("HOME");
            if (chdir(folder.c_str()) != 0)
                std::exit(1);
            vq::report_failed_assertion("c.cpp", 4, "y");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(logText(), "c.cpp (4): ASSERTION y failed\n");
}

} // namespace

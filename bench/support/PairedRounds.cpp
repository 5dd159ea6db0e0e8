/*
 * Compares two programs by running each as a whole process and collecting per-round figures.
 * RunOnce starts a command with posix_spawnp, sends its standard output to a temporary file and
 * its errors to /dev/null, and waits with wait4 so the kernel reports the child's peak memory. It
 * then takes the job's own "seconds=" line from that file when the job printed one.
 * RunPairedRounds alternates the two commands after the warm-ups, keeps each side's times and the
 * per-round ratios, and prints medians beside the goal. Job processes use ParseJob to read their
 * arguments and ReportJobSeconds to hand a figure back.
 */
#include "bench/support/PairedRounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The child gets this process's whole environment, with the command's own entries appended after
// it.
extern char** environ;

namespace benchsupport {

namespace {

std::string SelfPath()
{
    char path[4096];
    // readlink does not add a terminating NUL, so the string is built from the returned length; on
    // failure the path is empty.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

std::string OutputFile()
{
    const char* tmp = std::getenv("TMPDIR");
    // Named after this process's id, e.g. /tmp/paired-rounds-1234.out, and reused for every run,
    // which is fine because runs never overlap.
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/paired-rounds-" + std::to_string(::getpid()) + ".out";
}

// The figure a job printed, if any.
bool JobSeconds(const std::string& file, double& seconds)
{
    std::ifstream in(file);
    std::string line;
    bool found = false;
    // If several lines start with "seconds=", the last one wins; 8 skips that prefix. A missing or
    // unreadable file reads no lines and gives false.
    while (std::getline(in, line))
        if (line.rfind("seconds=", 0) == 0) {
            seconds = std::strtod(line.c_str() + 8, nullptr);
            found = true;
        }
    return found;
}

struct TSideFigures {
    std::vector<double> seconds, peakMb;
};

void PrintSide(const char* role, const TCommand& command, TSideFigures figures)
{
    const auto [low, high] = std::minmax_element(figures.seconds.begin(), figures.seconds.end());
    // Times are printed in milliseconds; the peak is the median of the per-round peaks.
    std::printf("  %-4s %-34s median %9.2f ms (%.2f to %.2f), peak %7.1f MB\n", role, command.label.c_str(),
                Median(figures.seconds) * 1000, *low * 1000, *high * 1000, Median(figures.peakMb));
}

} // namespace

TCommand SelfJob(const std::string& label, const std::string& name, const std::vector<std::string>& arguments)
{
    // The arguments become the path of this program, then "--job", the name, and then the caller's
    // arguments.
    TCommand command{label, {SelfPath(), "--job", name}, {}};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    return command;
}

TCommand OnProcessors(TCommand command, const std::string& processors)
{
    // Putting taskset first makes it the program that is started, e.g. {"taskset", "-c", "0,1",
    // self, "--job", ...}.
    command.arguments.insert(command.arguments.begin(), {"taskset", "-c", processors});
    return command;
}

bool HasProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

TRunFigures RunOnce(const TCommand& command)
{
    TRunFigures figures;
    const std::string output = OutputFile();
    std::vector<char*> argv;
    for (const std::string& argument : command.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (const std::string& added : command.environment)
        envp.push_back(const_cast<char*>(added.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 (stdout) goes to the output file, emptied first; descriptor 2 (stderr) is
    // discarded.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // The clock starts before the spawn, so wall time includes process start-up.
    const auto start = std::chrono::steady_clock::now();
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn or wait returns the default figures, whose ok is false.
    if (spawned != 0)
        return figures;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        return figures;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A job counts as ok only on a normal exit with status 0; a job killed by a signal fails.
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // On Linux ru_maxrss is in kilobytes, so 204800 becomes 200 MB.
    figures.peakMb = double(usage.ru_maxrss) / 1024.0;
    if (!JobSeconds(output, figures.seconds))
        figures.seconds = wall;
    ::unlink(output.c_str());
    return figures;
}

bool RunPairedRounds(const TComparison& comparison, const TCommand& ours, const TCommand& peer)
{
    std::printf("%s\n", comparison.work.c_str());
    std::fflush(stdout);
    // settle runs before RunOnce starts its clock, so it is never timed.
    const auto run = [&comparison](const TCommand& command) {
        if (comparison.settle)
            comparison.settle();
        return RunOnce(command);
    };
    // Warm-up results are discarded, and a failure here stops the whole comparison.
    for (int i = 0; i < comparison.warmups; ++i)
        if (!run(ours).ok || !run(peer).ok) {
            std::printf("  a side failed to run: %s / %s\n", ours.label.c_str(), peer.label.c_str());
            return false;
        }
    TSideFigures oursFigures, peerFigures;
    std::vector<double> ratios;
    for (int round = 0; round < comparison.rounds; ++round) {
        const TRunFigures a = run(ours);
        const TRunFigures b = run(peer);
        // The check on b.seconds guards the division that gives the ratio.
        if (!a.ok || !b.ok || b.seconds <= 0) {
            std::printf("  round %d failed\n", round + 1);
            return false;
        }
        oursFigures.seconds.push_back(a.seconds);
        oursFigures.peakMb.push_back(a.peakMb);
        peerFigures.seconds.push_back(b.seconds);
        peerFigures.peakMb.push_back(b.peakMb);
        // For example, ours at 0.8 s and the peer at 1.0 s give a ratio of 0.80 for that round.
        ratios.push_back(a.seconds / b.seconds);
        if (comparison.printRounds) {
            std::printf("  round %d: ours %.3f s (peak %.1f MB), peer %.3f s, ratio %.2f\n", round + 1, a.seconds,
                a.peakMb, b.seconds, a.seconds / b.seconds);
            std::fflush(stdout);
        }
    }
    PrintSide("ours", ours, oursFigures);
    PrintSide("peer", peer, peerFigures);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const double ratio = Median(ratios);
    // A median ratio equal to the goal still counts as reached.
    std::printf("  ratio ours/peer: median %.2f (%.2f to %.2f) over %d rounds; goal at most %.2f: %s\n\n", ratio, *low,
                *high, comparison.rounds, comparison.goal, ratio <= comparison.goal ? "reached" : "NOT reached");
    std::fflush(stdout);
    // The result is true even when the goal was missed; false comes only from a side that failed.
    return true;
}

bool ParseJob(int argc, char** argv, std::string& name, std::vector<std::string>& arguments)
{
    // A job start needs "--job" as the first argument and a name after it; everything after the
    // name becomes the job's arguments.
    if (argc < 3 || std::strcmp(argv[1], "--job") != 0)
        return false;
    name = argv[2];
    arguments.assign(argv + 3, argv + argc);
    return true;
}

void ReportJobSeconds(double seconds)
{
    // Nine decimals keep short per-iteration times exact enough; the "seconds=" prefix is the one
    // JobSeconds looks for.
    std::printf("seconds=%.9f\n", seconds);
}

// The list is passed by value, so only the copy is reordered, never the caller's list.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const size_t middle = values.size() / 2;
    // nth_element puts the middle value in its sorted place with the smaller values before it.
    std::nth_element(values.begin(), values.begin() + long(middle), values.end());
    double median = values[middle];
    if (values.size() % 2 == 0)
        median = (median + *std::max_element(values.begin(), values.begin() + long(middle))) / 2;
    return median;
}

} // namespace benchsupport

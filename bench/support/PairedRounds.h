#pragma once
// Side-by-side figures that hold on a shared, noisy machine: our program and its peer run as
// whole processes in turn (ours, peer, ours, peer ...) after a warm-up round, each measured by
// the kernel's own accounting of the finished process. The figure to quote is the median of the
// per-round ratios, which stays put while the machine's speed drifts; both sides' median times
// and peak memories are printed beside it with the goal.
//
// Our side runs as this benchmark program started again with "--job NAME ARGS": a job does its
// work once and ends. A job that times an inner loop itself prints "seconds=<per-iteration
// seconds>" and that figure replaces the process's wall time.
//
// Single-threaded; runs on the benchmark's main thread.

#include <functional>
#include <string>
#include <vector>

namespace benchsupport {

struct TCommand {
    std::string label;
    std::vector<std::string> arguments;   // program first, looked up on PATH
    std::vector<std::string> environment; // "NAME=value" added to ours
};

struct TRunFigures {
    bool ok = false;
    double seconds = 0;  // the job's own figure when it printed one, else wall time
    double peakMb = 0;   // the largest resident size of the process or of any child it waited for
};

// This program started again as the job `name` with its arguments.
TCommand SelfJob(const std::string& label, const std::string& name, const std::vector<std::string>& arguments = {});
bool HasProgram(const std::string& name);
// The command kept to the given processors ("0,1") by taskset, as on a smaller machine.
TCommand OnProcessors(TCommand command, const std::string& processors);

TRunFigures RunOnce(const TCommand& command);

struct TComparison {
    std::string work;  // the line of the table, e.g. "Full decode of a 6000x4000 JPEG"
    double goal = 1;   // the ratio ours / peer to reach at most
    int rounds = 7;
    int warmups = 1;
    // Runs before every run of either side, untimed: e.g. removing the last run's output and
    // writing dirty pages back, so that neither side pays for what the other left behind.
    std::function<void()> settle = nullptr;
    // Prints each round's two figures and their ratio as it ends.
    bool printRounds = false;
};

// Runs the rounds and prints the figures; false when a side failed to run.
bool RunPairedRounds(const TComparison& comparison, const TCommand& ours, const TCommand& peer);

// For job mains: "--job NAME ..." gives NAME and the rest; false for a plain start.
bool ParseJob(int argc, char** argv, std::string& name, std::vector<std::string>& arguments);
// Prints the figure a timing job hands back.
void ReportJobSeconds(double seconds);
// Median of some figures (the list is reordered).
double Median(std::vector<double> values);

} // namespace benchsupport

// Times programs alone: each run is forked and executed directly (no shell,
// no /usr/bin/time, no date) and reaped with wait4, so a figure holds the
// program's own time and nothing of the harness. Several commands run in
// rounds, one run of each per round, so a change of the machine's load
// weighs on all alike. The timer itself is a small process: a child's peak
// memory starts from the timer's few pages, not from an interpreter's.
//
//   timer [--runs N] [--warmup N] SPEC [:: SPEC ...]
//
// A SPEC is options, then the command and its arguments:
//   --into FILE       FILE is removed before each run, outside the timed
//                     part, so every run writes a new file
//   --stdin FILE      standard input read from FILE
//   --stdout FILE     standard output into FILE, new at each run (otherwise
//                     /dev/null)
//   --pipe-from FILE  standard input is a pipe that cat FILE, started just
//                     before, fills; the figure is the command's own
//   --pipe-repeat N   the feeder gives FILE N times over (default 1)
//   --feeder-cpu N    the feeder runs on processor N (otherwise where the
//                     timer may run)
//   --                ends the options
//
// Prints one line per command, in order:
//   wall_min wall_median cpu_min cpu_median peak_kb
// seconds of the clock from the fork to the reaping, CPU seconds (user +
// system) of the process, and the largest resident size it reached.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Spec {
    std::string into, in, out, pipeFrom;
    int pipeRepeat = 1;
    int feederCpu = -1;
    std::vector<std::string> command;
};

struct Figure {
    double wall = 0, cpu = 0;
    long peakKb = 0;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "timer: %s\n", what.c_str());
    std::exit(2);
}

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

[[noreturn]] void Exec(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void MoveTo(int fd, int target) {
    if (fd != target) {
        dup2(fd, target);
        close(fd);
    }
}

Figure RunOnce(const Spec& s) {
    if (!s.into.empty()) unlink(s.into.c_str());
    if (!s.out.empty()) unlink(s.out.c_str());
    int pipeEnds[2] = {-1, -1};
    pid_t feeder = -1;
    if (!s.pipeFrom.empty()) {
        if (pipe(pipeEnds) != 0) Fail("pipe");
        feeder = fork();
        if (feeder == 0) {
            close(pipeEnds[0]);
            MoveTo(pipeEnds[1], 1);
            if (s.feederCpu >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(s.feederCpu, &set);
                sched_setaffinity(0, sizeof set, &set);
            }
            std::vector<std::string> cat{"cat"};
            for (int k = 0; k < s.pipeRepeat; ++k) cat.push_back(s.pipeFrom);
            Exec(cat);
        }
        close(pipeEnds[1]);
    }
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (pipeEnds[0] >= 0) MoveTo(pipeEnds[0], 0);
        else if (!s.in.empty()) MoveTo(open(s.in.c_str(), O_RDONLY), 0);
        MoveTo(open(s.out.empty() ? "/dev/null" : s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        MoveTo(open("/dev/null", O_WRONLY), 2);
        Exec(s.command);
    }
    if (pid < 0) Fail("fork");
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Figure f;
    f.wall = Now() - start;
    if (pipeEnds[0] >= 0) close(pipeEnds[0]);
    if (feeder > 0) waitpid(feeder, nullptr, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string what = "failed:";
        for (const std::string& w : s.command) what += " " + w;
        Fail(what);
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    f.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    f.peakKb = usage.ru_maxrss;
    return f;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3, warmup = 1, i = 1;
    for (; i + 1 < argc; i += 2) {
        const std::string w = argv[i];
        if (w == "--runs") runs = std::atoi(argv[i + 1]);
        else if (w == "--warmup") warmup = std::atoi(argv[i + 1]);
        else break;
    }
    std::vector<Spec> specs(1);
    bool options = true;
    for (; i < argc; ++i) {
        const std::string w = argv[i];
        Spec& s = specs.back();
        if (w == "::") {
            specs.emplace_back();
            options = true;
        } else if (options && w == "--") {
            options = false;
        } else if (options && (w == "--pipe-repeat" || w == "--feeder-cpu")) {
            if (i + 1 >= argc) Fail(w + " needs a number");
            (w == "--pipe-repeat" ? s.pipeRepeat : s.feederCpu) = std::atoi(argv[++i]);
        } else if (options && (w == "--into" || w == "--stdin" || w == "--stdout" || w == "--pipe-from")) {
            if (i + 1 >= argc) Fail(w + " needs a file");
            const std::string file = argv[++i];
            (w == "--into" ? s.into : w == "--stdin" ? s.in : w == "--stdout" ? s.out : s.pipeFrom) = file;
        } else {
            options = false;
            s.command.push_back(w);
        }
    }
    if (runs < 1) Fail("--runs must be at least 1");
    for (const Spec& s : specs)
        if (s.command.empty()) Fail("a command is missing");
    std::vector<std::vector<Figure>> figures(specs.size());
    for (int round = 0; round < warmup + runs; ++round)
        for (std::size_t k = 0; k < specs.size(); ++k) {
            const Figure f = RunOnce(specs[k]);
            if (round >= warmup) figures[k].push_back(f);
        }
    for (const std::vector<Figure>& runsOf : figures) {
        std::vector<double> walls, cpus;
        long peak = 0;
        for (const Figure& f : runsOf) {
            walls.push_back(f.wall);
            cpus.push_back(f.cpu);
            peak = std::max(peak, f.peakKb);
        }
        std::printf("%.6f %.6f %.6f %.6f %ld\n", *std::min_element(walls.begin(), walls.end()), Median(walls),
                    *std::min_element(cpus.begin(), cpus.end()), Median(cpus), peak);
    }
    return 0;
}

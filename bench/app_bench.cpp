// Cold start of the game: a fresh process each time (posix_spawn of the built `longshot`), timed from
// exec to the first frame it reports (LONGSHOT_REPORT_FIRST_FRAME), with a fresh data folder.
// A binary that does not report is timed to its exit with `--frames 1`, an upper bound of the same
// thing, so that an older build can be measured side by side: LONGSHOT_BINARY names the binary to
// run (default: the `longshot` beside this benchmark). Read the medians of the ten repetitions.
//
// BM_ColdStartAgainstBare puts each start beside its floor, in the same run: every repetition execs
// the game and a bare program (bench/bare: SDL_Init(0) for headless, a GL 3.3 window that clears and
// swaps once for windowed) one after the other, in alternating order, both timed from exec to their
// "first frame" line. Its time is the game's; the counters give the bare program's and the ratio.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path BenchFolder() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

std::string GameBinary() {
    if (const char* env = std::getenv("LONGSHOT_BINARY"); env && *env) return env;
    return (BenchFolder() / "longshot").string();
}

std::string BareBinary(bool windowed) {
    return (BenchFolder() / (windowed ? "longshot_bare_sdl_gl" : "longshot_bare_sdl_init")).string();
}

// Seconds from spawn to the first-frame line (or to the end of the output, when none comes); false
// when the program could not be started or failed. `bare` runs the bare program instead of the game.
bool ColdStart(bool windowed, double& seconds, bool& reported, std::string& error, bool bare = false) {
    auto dir = std::filesystem::temp_directory_path() / ("longshot-bench-cold-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::string binary = bare ? BareBinary(windowed) : GameBinary(), dataDir = dir.string();
    std::vector<std::string> args = {binary, "--frames", "1", "--data-dir", dataDir};
    if (!windowed) args.insert(args.begin() + 1, "--headless");
    if (bare) args.resize(1);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env = {"LONGSHOT_REPORT_FIRST_FRAME=1"};
    if (windowed) env.emplace_back("SDL_VIDEODRIVER=offscreen");
    for (char** e = environ; *e; ++e) {
        std::string_view v = *e;
        if (!v.starts_with("SDL_VIDEODRIVER=") && !v.starts_with("LONGSHOT_REPORT_FIRST_FRAME="))
            env.emplace_back(v);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        error = "pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        error = "cannot start " + binary;
        return false;
    }
    std::string text;
    char buffer[256];
    reported = false;
    auto end = start;
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        end = Clock::now();
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.find("first frame\n") != std::string::npos) {
            reported = true;
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(dir);
    seconds = std::chrono::duration<double>(end - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = binary + " failed (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

void BM_ColdStart(benchmark::State& state, bool windowed) {
    bool reported = false;
    for (auto _ : state) {
        double seconds = 0;
        std::string error;
        if (!ColdStart(windowed, seconds, reported, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    // 1: timed to the first-frame line; 0: timed to the exit of a binary that does not report it.
    state.counters["first_frame_reported"] = reported ? 1 : 0;
}

void BM_ColdStartAgainstBare(benchmark::State& state, bool windowed) {
    double game = 0, bare = 0;
    bool reported = false, bareReported = false;
    static int runs[2] = {0, 0}; // alternates which goes first, from one repetition to the next
    const bool gameFirst = runs[windowed ? 1 : 0]++ % 2 == 0;
    for (auto _ : state) {
        std::string error;
        for (int turn = 0; turn < 2; ++turn) {
            const bool runBare = (turn == 0) != gameFirst;
            if (!ColdStart(windowed, runBare ? bare : game, runBare ? bareReported : reported, error,
                           runBare)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        state.SetIterationTime(game);
    }
    state.counters["bare_ms"] = bare * 1000;
    state.counters["ratio"] = bare > 0 ? game / bare : 0;
    state.counters["first_frame_reported"] = reported && bareReported ? 1 : 0;
}

BENCHMARK_CAPTURE(BM_ColdStart, Headless, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ColdStart, WindowedOffscreen, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ColdStartAgainstBare, Headless, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ColdStartAgainstBare, WindowedOffscreen, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

} // namespace

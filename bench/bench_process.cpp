// Whole velmo processes started one after another, as scripts start them by
// the thousand: `velmo --version`, and a headless start that draws the
// start-up picture and then reads "q" from a key file, in modes 1 and 5, on
// every core and on one thread (VELMO_THREADS=1). Each process is timed from
// posix_spawn to waitpid; the counters give the fastest process and the
// median one in milliseconds. Both move with the machine's load: note
// `uptime` beside them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// velmo beside this benchmark, in the same build folder.
std::string velmo_path()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string("velmo") : (self.parent_path() / "velmo").string();
}

// A folder with a palette and the key file `keys`, removed at the end.
struct start_folder {
    std::string path;
    explicit start_folder(const std::string& keys = "q")
    {
        std::string pattern = (fs::temp_directory_path() / "velmo-bench-start-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        path = pattern;
        std::ofstream(path + "/velmo.rgb", std::ios::binary) << std::string(768, '\x20');
        std::ofstream(path + "/keys", std::ios::binary) << keys;
    }
    ~start_folder()
    {
        if (!path.empty())
            fs::remove_all(path);
    }
};

// One process in `folder` with `arguments` and the environment without
// velmo's variables but `settings`; false if it could not start or failed.
bool run_velmo(const std::string& folder, const std::vector<std::string>& arguments,
               const std::vector<std::string>& settings)
{
    static const std::string velmo = velmo_path();
    std::vector<char*> argv{const_cast<char*>(velmo.c_str())};
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "VELMO_", 6) != 0)
            envp.push_back(*e);
    }
    for (const auto& s : settings)
        envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, velmo.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void time_processes(benchmark::State& state, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& settings, const std::string& keys = "q")
{
    const start_folder folder(keys);
    if (folder.path.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ran = run_velmo(folder.path, arguments, settings);
        const auto end = std::chrono::steady_clock::now();
        if (!ran) {
            state.SkipWithError("velmo failed (is it built beside this benchmark?)");
            return;
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["min_ms"] = times.front();
        state.counters["median_ms"] = times[times.size() / 2];
    }
}

void process_version(benchmark::State& state) { time_processes(state, {"--version"}, {}); }
BENCHMARK(process_version)->Iterations(101)->UseRealTime()->Unit(benchmark::kMillisecond);

// The start-up picture in mode `state.range(0)`, then "q"; on one thread
// when `state.range(1)` is 1.
void process_headless_q(benchmark::State& state)
{
    std::vector<std::string> settings{"VELMO_VIDEO=headless", "VELMO_KEYS=keys"};
    if (state.range(1) == 1)
        settings.push_back("VELMO_THREADS=1");
    time_processes(state, {std::to_string(state.range(0))}, settings);
}
BENCHMARK(process_headless_q)
    ->ArgNames({"mode", "one_thread"})
    ->Args({1, 0})
    ->Args({5, 0})
    ->Args({1, 1})
    ->Args({5, 1})
    ->Iterations(101)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Mode 5, the start-up picture, then one picture ten times and "q": "P"
// the full-detail pass, "F" the box renderer, "3" the relief (state.range(0)
// 0, 1, 2), as bench/whole_process.sh runs them but without a shell between
// the processes. Against the scalar model: ten pictures and the start-up
// picture.
void process_ten_pictures(benchmark::State& state)
{
    static constexpr std::array<char, 3> pictures = {'P', 'F', '3'};
    const std::string keys =
        std::string(10, pictures[static_cast<std::size_t>(state.range(0))]) + "q";
    time_processes(state, {"5"}, {"VELMO_VIDEO=headless", "VELMO_KEYS=keys"}, keys);
    state.SetLabel(keys);
}
BENCHMARK(process_ten_pictures)
    ->ArgName("picture")
    ->DenseRange(0, 2)
    ->Iterations(51)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The soak run: 200,000 random keys through the whole explorer on the
// headless screen, in all five modes, with long runs of zooms in and out so
// that the view rectangle shrinks below what doubles can tell apart and
// grows to infinity and NaN. Pictures are cut short after a random number of
// keyboard polls, as a user typing ahead would, so rows of every view are
// drawn without the run taking hours. In every build the command loop
// checks its invariants before every key; the renderers' results are
// checked on their way back (renderer_checks.cpp). Memory must stay flat:
// the run allocates exactly as often as a run that quits at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "alloc_count.h"
#include "gravik_inspect.h"
#include "renderer_checks.h"
#include "test_support.h"
#include "invariants.h"
#include "pool.h"
#include "velmo.h"

// The run is only as strong as the checks it makes before every key.
#if !defined(VELMO_CHECKS_ON)
#error "the soak needs the command loop's invariant checks (link velmo_checked_loop)"
#endif

namespace {

// The keys of one run and where the next one is.
std::vector<std::uint8_t> script;
std::size_t next_key = 0;
// How many polls the current command's renderers get before a key is
// waiting, one budget per key of the script.
std::vector<std::uint16_t> poll_budget;
unsigned long polls_this_command = 0;
std::uint8_t key_storage = 'q';

}  // namespace

namespace {

// The soak's keys, through the kit's key functions: the kit still counts,
// presents and records each poll and read.
bool soak_poll()
{
    const std::uint16_t budget = next_key < poll_budget.size() ? poll_budget[next_key] : 0;
    return polls_this_command++ >= budget;
}

std::uint8_t soak_read()
{
    key_storage = next_key < script.size() ? script[next_key] : 'q';
    ++next_key;
    polls_this_command = 0;
    return key_storage;
}

}  // namespace

namespace {

// A random script of about `length` keys, ended by "q": stretches of box
// moves and resizes, of every command mixed, and of moves with a zoom in or
// out now and then. A run with `dive` 1 has a long run of zooms in (below
// what doubles tell apart), with `dive` 2 one of zooms out (to infinity and
// NaN); a view that has collapsed stays so, hence a run for each.
void make_script(std::mt19937& random, std::size_t length, int dive)
{
    // One zoom in shrinks the view about 64 times, one zoom out widens it 3
    // times: four "E" to each "e" keep most views between the limits.
    const std::string all = "+-2468RrDdPpFfeEEEETt3";
    const std::string box = "+-2468+-2468++--";
    const std::string ignored = std::string("Qsx1579 \r\n") + '\0' + '\x80' + '\xff';
    script.clear();
    poll_budget.clear();
    auto pick = [&](const std::string& from) {
        return static_cast<std::uint8_t>(from[random() % from.size()]);
    };
    auto push = [&](std::uint8_t key) {
        // Often cut short at once; often a few rows; now and then a lot.
        const unsigned r = random() % 100;
        script.push_back(key == 'q' ? 'Q' : key);
        poll_budget.push_back(static_cast<std::uint16_t>(r < 50   ? 0
                                                         : r < 85 ? 1 + random() % 16
                                                                  : 20 + random() % 200));
    };
    const std::size_t dive_at = random() % (length / 4);
    while (script.size() + 1 < length) {
        if (dive != 0 && script.size() >= dive_at) {
            for (int i = 0; i < 900; ++i) {
                push(random() % 8 == 0 ? pick(box) : dive == 1 ? 'e' : 'E');
            }
            dive = 0;
        }
        const unsigned kind = random() % 3;
        const std::size_t stretch = 20 + random() % 300;
        for (std::size_t i = 0; i < stretch && script.size() + 1 < length; ++i) {
            if (kind == 0)
                push(pick(box));
            else if (kind == 1)
                push(random() % 20 == 0 ? pick(ignored) : pick(all));
            else
                push(random() % 30 == 0 ? (random() % 5 == 0 ? 'e' : 'E') : pick(box));
        }
    }
    script.push_back('q');
    poll_budget.push_back(0);
}

// The shared scratch folder with a palette, the current directory while
// the test runs; the explorer reads velmo.rgb from there.
struct soak_folder {
    test_support::scratch scratch;
    std::filesystem::path home = std::filesystem::current_path();
};

void enter_folder(const soak_folder& f)
{
    std::string palette;
    for (int i = 0; i < 768; ++i)
        palette.push_back(static_cast<char>((i * 29) & 255));
    f.scratch.put("velmo.rgb", palette);
    std::filesystem::current_path(f.scratch.path());
}

void leave_folder(const soak_folder& f) { std::filesystem::current_path(f.home); }

// Runs the explorer with argument `mode` over the current script; returns
// the exit status and how often it allocated.
int run_explorer(const char* mode, unsigned long& allocations)
{
    next_key = 0;
    polls_this_command = 0;
    std::string name = "velmo", argument = mode;
    char* argv[] = {name.data(), argument.data(), nullptr};
    alloc_count::start();
    const int status = velmo_main(2, argv);
    allocations = alloc_count::stop();
    return status;
}

TEST(Soak, TwoHundredThousandRandomKeysInAllModesLeaveMemoryFlat)
{
    setenv("VELMO_VIDEO", "headless", 1);
    for (const char* v : {"VELMO_KEYS", "VELMO_TYPEAHEAD", "VELMO_RECORD", "VELMO_SNAPSHOT"}) {
        unsetenv(v);
    }
    const soak_folder folder;
    enter_folder(folder);
    // The pool's threads start once in a process, before anything is counted.
    ASSERT_TRUE(threads_from_environment());
    threads_wait_started();
    kbd_use_key_functions(soak_poll, soak_read);
    std::mt19937 random(20240601);
    // Many shorter runs rather than one per mode: a view that has collapsed
    // to zero width stays collapsed, so each run starts afresh.
    const char* modes[] = {"1", "2", "3", "4", "5"};
    std::size_t keys_run = 0;
    for (int run = 0; run < 40; ++run) {
        const char* mode = modes[run % 5];
        script = {'q'};
        poll_budget = {0};
        unsigned long at_start = 0;
        ASSERT_EQ(run_explorer(mode, at_start), 0);

        make_script(random, 5000, run % 4 < 2 ? 1 + run % 4 : 0);
        unsigned long during = 0;
        ASSERT_EQ(run_explorer(mode, during), 0) << "run " << run;
        EXPECT_EQ(next_key, script.size()) << "every key read, run " << run;
        EXPECT_EQ(during, at_start) << "allocations after start-up, run " << run;
        keys_run += script.size();
    }
    EXPECT_GE(keys_run, 200000u);
    std::printf(
        "%zu keys; renderers called %lu times, %lu on collapsed and %lu on "
        "non-finite views\n",
        keys_run, renderer_views_seen.calls, renderer_views_seen.collapsed,
        renderer_views_seen.non_finite);
    // The zoom runs took the view to both limits of the doubles, and the
    // renderers were asked to draw there.
    EXPECT_GT(renderer_views_seen.collapsed, 0u);
    EXPECT_GT(renderer_views_seen.non_finite, 0u);
    kbd_use_key_functions(nullptr, nullptr);
    leave_folder(folder);
}

}  // namespace

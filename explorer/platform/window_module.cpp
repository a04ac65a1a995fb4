// Opens the window's module, velmo-window.so, the first time a window is
// asked for: SDL and the libraries it draws on (X11, Wayland, fonts) are
// linked by the module alone, so a headless run, a poster or a key script
// never loads them and starts in a fraction of the time.
//
// The module is looked for beside the running program (the build folder,
// or a copy of the program with its module), then in the folder it is
// installed to.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "gravik_inspect.h"
#include "kit.h"

namespace {

constexpr const char* module_name = "velmo-window.so";

const kit_window_module* opened_module = nullptr;

using module_path = std::array<char, 4096>;

// The folder of the running program, with its '/'; its length, or 0 when
// /proc cannot say.
std::size_t program_folder(module_path& path)
{
    const ssize_t got = readlink("/proc/self/exe", path.data(), path.size() - 1);
    std::size_t end = got > 0 ? static_cast<std::size_t>(got) : 0;
    while (end > 0 && path[end - 1] != '/')
        --end;
    return end;
}

// The module in the folder that `path` begins with (`folder_length` bytes,
// its '/' included), opened; `path` is then the module's. nullptr when it
// is not there or the path does not fit, and when it does not open (the
// reason is then dlerror's).
void* open_in(module_path& path, std::size_t folder_length)
{
    const std::size_t name_length = std::strlen(module_name);
    if (folder_length == 0 || folder_length + name_length + 1 > path.size())
        return nullptr;
    std::memcpy(path.data() + folder_length, module_name, name_length + 1);
    if (access(path.data(), F_OK) != 0)
        return nullptr;
    return dlopen(path.data(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

const kit_backend* kit_window_backend()
{
    if (opened_module != nullptr)
        return opened_module->backend;
    (void)dlerror();  // forgets any earlier failure
    module_path path{};
    void* handle = open_in(path, program_folder(path));
    const char* failure = handle == nullptr ? dlerror() : nullptr;
    if (handle == nullptr && failure == nullptr) {
        constexpr const char installed[] = VELMO_WINDOW_MODULE_DIR "/";
        std::memcpy(path.data(), installed, sizeof installed);
        handle = open_in(path, sizeof installed - 1);
        failure = handle == nullptr ? dlerror() : nullptr;
    }
    if (handle == nullptr) {
        if (failure != nullptr)
            grv_message(
                "the window cannot be opened: %s; set VELMO_VIDEO=headless to run "
                "without one",
                failure);
        else
            grv_message(
                "the window cannot be opened: %s is found neither beside the program "
                "nor in %s; set VELMO_VIDEO=headless to run without one",
                module_name, VELMO_WINDOW_MODULE_DIR);
        return nullptr;
    }
    // Kept open to the end: the window's thread and exit handler live in it.
    const auto* module =
        static_cast<const kit_window_module*>(dlsym(handle, "velmo_window_module"));
    if (module == nullptr || module->backend == nullptr || module->frames == nullptr ||
        module->wheel == nullptr) {
        grv_message("the window cannot be opened: %s has no window in it", path.data());
        return nullptr;
    }
    opened_module = module;
    return opened_module->backend;
}

unsigned long grv_window_frames() { return opened_module == nullptr ? 0 : opened_module->frames(); }

bool kit_window_wheel(int notches, bool flipped)
{
    return opened_module != nullptr && opened_module->wheel(notches, flipped);
}

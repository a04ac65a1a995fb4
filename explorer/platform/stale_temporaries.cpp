// Temporaries that a killed velmo left behind: a picture is written to
// ".velmo-PID.tmp" (or ".velmo-PID-N.tmp") beside its name, and SIGKILL
// leaves no time to remove it. The next picture made in that folder removes
// every such file whose process no longer runs. One of a running process,
// or of a process that cannot be asked (another user's), stays, as does one
// with this process's own id (an earlier process of the same id left it, or
// it is this one's own).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit.h"

namespace {

// The process id in a temporary's name, or 0 when the name is not one.
long temporary_pid(const char* name)
{
    constexpr char prefix[] = ".velmo-";
    if (std::strncmp(name, prefix, sizeof prefix - 1) != 0)
        return 0;
    const char* p = name + sizeof prefix - 1;
    if (*p < '1' || *p > '9')
        return 0;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(p, &end, 10);
    if (errno != 0 || pid > INT_MAX)
        return 0;
    if (*end == '-') {
        const char* attempt = end + 1;
        if (*attempt < '1' || *attempt > '9')
            return 0;
        static_cast<void>(std::strtol(attempt, &end, 10));
    }
    return std::strcmp(end, ".tmp") == 0 ? pid : 0;
}

}  // namespace

void kit_remove_stale_temporaries(const char* folder, int folder_length)
{
    char path[PATH_MAX];
    if (folder_length == 0)
        std::strcpy(path, ".");
    else if (std::snprintf(path, sizeof path, "%.*s", folder_length, folder) >=
             static_cast<int>(sizeof path))
        return;
    DIR* dir = ::opendir(path);
    if (dir == nullptr)
        return;
    const long own = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = temporary_pid(entry->d_name);
        if (pid == 0 || pid == own)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

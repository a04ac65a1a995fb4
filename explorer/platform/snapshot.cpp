// The VELMO_SNAPSHOT picture: the screen as the program leaves graphics
// mode, checked at start so that no session is run for a picture lost at
// its end. Every build has it; the web page's refuses to write one.
#include <cstring>

#include "gravik_inspect.h"
#include "kit.h"

bool snapshot_check()
{
    const char* path = kit_environment("VELMO_SNAPSHOT");
    if (path == nullptr)
        return true;
    const int error = png_check_target(path);
    if (error != 0)
        grv_message("cannot write the picture %s (VELMO_SNAPSHOT): %s", path, std::strerror(error));
    return error == 0;
}

bool snapshot_write()
{
    const char* path = kit_environment("VELMO_SNAPSHOT");
    return path == nullptr || grv_write_png(path);
}

// The core's seams (seams.h), empty until a test installs something.
#include "seams.h"

renderer_watcher renderer_watch = nullptr;

#if defined(NDEBUG)
bool loop_checks_on = false;
#else
bool loop_checks_on = true;
#endif

void (*loop_screen_check)(const explorer_state& s) = nullptr;

bool box_files_every_band = false;

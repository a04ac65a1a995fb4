// The explorer's entry: everything else lives in the core library, so that
// tests and fuzz targets run the very same start-up.
#include <cstdint>

#include "velmo.h"

int main(int argc, char* argv[])
{
    // The argument count is 16-bit, as the explorer's main routine takes it.
    return velmo_main(static_cast<std::int16_t>(argc), argv);
}

# Cross build for 64-bit ARM Linux with Debian's cross compiler and the
# arm64 multiarch libraries (dpkg --add-architecture arm64; scripts/deps.sh
# installs them for scripts/check-aarch64.sh). The programs it builds run
# under qemu-user, which is also how ctest and the test discovery start them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries and CMake packages from /usr/lib/aarch64-linux-gnu only.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

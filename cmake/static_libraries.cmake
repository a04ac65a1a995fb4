# Scripts start velmo by the thousand (posters, key scripts, videos), and a
# process that loads libstdc++, libpng, zlib, MPFR and GMP as shared
# libraries spends some 0.6 ms of its start relocating them, more than
# `velmo --version` takes with them linked in. So the programs link their
# archives (the C++ runtime into each program, the others wherever they are
# used), and glibc alone stays shared, as the window module that velmo opens
# at run time needs.
#
# Off for the Debian package, which Debian wants built on the shared
# libraries; off under the sanitizers, whose runtimes must see the C++
# runtime's allocations; and wherever an archive is missing, that library
# stays shared.
option(VELMO_STATIC_LIBRARIES "Link the C++ runtime, libpng, zlib, MPFR and GMP into the programs" ON)

set(velmo_static_libraries OFF)
if(VELMO_STATIC_LIBRARIES AND NOT EMSCRIPTEN AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(velmo_static_libraries ON)
endif()

# OUT: the archive among NAMES, or empty without one or when shared
# libraries are wanted. Not cached, so that the option turns it on and off.
function(velmo_archive out)
  set(found "")
  if(velmo_static_libraries)
    find_library(archive NAMES ${ARGN} NO_CACHE)
    if(archive)
      set(found ${archive})
    endif()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# libpng and zlib: FindPNG and FindZLIB take a library already named, and
# their imported targets then point at it wherever they are found.
velmo_archive(velmo_png_archive libpng16.a)
velmo_archive(velmo_zlib_archive libz.a)
if(velmo_png_archive AND velmo_zlib_archive)
  foreach(suffix "" _RELEASE _DEBUG)
    set(PNG_LIBRARY${suffix} ${velmo_png_archive})
    set(ZLIB_LIBRARY${suffix} ${velmo_zlib_archive})
  endforeach()
endif()

# A program started from scripts: its C++ runtime linked in. The archives'
# symbols stay inside the program: velmo exports its own for the window
# module, which keeps its own C++ runtime and libraries.
function(velmo_static_runtime target)
  if(velmo_static_libraries)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
      "LINKER:--exclude-libs=libstdc++.a:libgcc.a:libgcc_eh.a:libpng16.a:libz.a:libmpfr.a:libgmp.a")
  endif()
endfunction()

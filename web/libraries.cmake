# zlib and libpng for the web page's module, so that the kit's own PNG
# writer and reader (png.cpp, png_read.cpp) run in the page as they do
# natively, and GMP and MPFR for its deep views: the same Debian releases as
# the native build links, fetched as source packages when the build folder
# has none yet (fetch-libraries.sh) and compiled with Emscripten into static
# libraries, zlib and libpng here, GMP and MPFR by their own configure
# scripts (build-mpfr.sh).
set(libraries ${CMAKE_BINARY_DIR}/libraries)
execute_process(COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/fetch-libraries.sh ${libraries}
  RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
  message(FATAL_ERROR "the web page needs the source of zlib, libpng, GMP and MPFR (see above)")
endif()
execute_process(COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/build-mpfr.sh ${libraries}
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the web page needs GMP and MPFR built for WebAssembly (see above)")
endif()
set(mpfr_prefix ${libraries}/mpfr-wasm)
add_library(web_gmp STATIC IMPORTED)
set_target_properties(web_gmp PROPERTIES IMPORTED_LOCATION ${mpfr_prefix}/lib/libgmp.a)
add_library(web_mpfr STATIC IMPORTED)
set_target_properties(web_mpfr PROPERTIES IMPORTED_LOCATION ${mpfr_prefix}/lib/libmpfr.a
  INTERFACE_INCLUDE_DIRECTORIES ${mpfr_prefix}/include INTERFACE_LINK_LIBRARIES web_gmp)

set(zlib_dir ${libraries}/zlib)
set(zlib_files adler32.c compress.c crc32.c deflate.c infback.c inffast.c inflate.c inftrees.c
  trees.c uncompr.c zutil.c)
list(TRANSFORM zlib_files PREPEND ${zlib_dir}/)
add_library(web_zlib STATIC ${zlib_files})
target_include_directories(web_zlib SYSTEM PUBLIC ${zlib_dir})

# libpng's own configuration, as its release ships it for builds without
# its configure script.
set(png_dir ${libraries}/libpng)
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${libraries}/png_config/pnglibconf.h
  COPYONLY)
set(png_files png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c
  pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
list(TRANSFORM png_files PREPEND ${png_dir}/)
add_library(web_png STATIC ${png_files})
target_include_directories(web_png SYSTEM PUBLIC ${png_dir} ${libraries}/png_config)
target_link_libraries(web_png PUBLIC web_zlib)

# Their code as released, not held to this project's warnings; compiled
# for size, which leaves their output the same.
foreach(library web_zlib web_png)
  set_target_properties(${library} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  target_compile_options(${library} PRIVATE -w -Oz)
endforeach()

# Deep mode: the deep view, the reference orbit in MPFR, the deep
# evaluator's paths and the explorer's deep mode, part of velmo_core where
# MPFR (Debian's libmpfr-dev) is found. A build whose target has no MPFR
# (the aarch64 cross build without libmpfr-dev:arm64) takes deep_absent.cpp
# instead: velmo refuses --deep in one line and ignores Z. velmo_deep names
# the deep build for the tests and benchmarks that need it.
find_library(VELMO_MPFR_LIBRARY mpfr)
find_library(VELMO_GMP_LIBRARY gmp)
find_path(VELMO_MPFR_INCLUDE mpfr.h)
if(VELMO_MPFR_LIBRARY AND VELMO_GMP_LIBRARY AND VELMO_MPFR_INCLUDE)
  target_sources(velmo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/deep_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_orbit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_evaluator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_lanes_generic.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_lanes_x86.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_mode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_zoom_path.cpp)
  target_include_directories(velmo_core PUBLIC ${VELMO_MPFR_INCLUDE})
  # Their archives where the programs link them in (cmake/static_libraries.cmake).
  velmo_archive(velmo_mpfr_archive libmpfr.a)
  velmo_archive(velmo_gmp_archive libgmp.a)
  if(velmo_mpfr_archive AND velmo_gmp_archive)
    target_link_libraries(velmo_core PUBLIC ${velmo_mpfr_archive} ${velmo_gmp_archive})
  else()
    target_link_libraries(velmo_core PUBLIC ${VELMO_MPFR_LIBRARY} ${VELMO_GMP_LIBRARY})
  endif()
  add_library(velmo_deep INTERFACE)
  target_link_libraries(velmo_deep INTERFACE velmo_core)
else()
  message(STATUS "MPFR (libmpfr-dev) not found: velmo is built without deep mode")
  target_sources(velmo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/deep_absent.cpp)
endif()

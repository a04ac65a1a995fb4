# velmo_deep: the deep view, the reference orbit in MPFR and the deep
# evaluator's paths. Only this library, its tests and its benchmarks link
# MPFR (Debian's libmpfr-dev); a build whose target has no MPFR (the
# aarch64 cross build without libmpfr-dev:arm64) goes without them.
find_library(VELMO_MPFR_LIBRARY mpfr)
find_library(VELMO_GMP_LIBRARY gmp)
find_path(VELMO_MPFR_INCLUDE mpfr.h)
if(VELMO_MPFR_LIBRARY AND VELMO_GMP_LIBRARY AND VELMO_MPFR_INCLUDE)
  add_library(velmo_deep STATIC
    ${CMAKE_CURRENT_LIST_DIR}/deep_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_orbit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_evaluator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_lanes_generic.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_lanes_x86.cpp)
  target_include_directories(velmo_deep PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${VELMO_MPFR_INCLUDE})
  target_link_libraries(velmo_deep PUBLIC velmo_core ${VELMO_MPFR_LIBRARY} ${VELMO_GMP_LIBRARY})
else()
  message(STATUS "MPFR (libmpfr-dev) not found: the deep evaluator is not built")
endif()

# velmo_renderer_checks(target): routes the explorer's renderer calls in
# `target` through fuzz/renderer_checks.cpp, which checks each result.
function(velmo_renderer_checks target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/renderer_checks.cpp)
  target_link_options(${target} PRIVATE
    "LINKER:--wrap=_Z8gen_mandddddsssss"
    "LINKER:--wrap=_Z12box_gen_mandddddssss"
    "LINKER:--wrap=_Z11d3_gen_manddddd")
endfunction()

# velmo_renderer_checks(target): links fuzz/renderer_checks.cpp into
# `target`, which then checks each result of the explorer's renderers.
function(velmo_renderer_checks target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/renderer_checks.cpp)
endfunction()

# The colour pieces around the command loop, standard library only, no I/O
# and nothing of the kit: the palette formats (huemap, velmo and the web
# page read palettes with them), the list of palettes that [ and ] step
# through, and the colour cycling rule.
set(velmo_around_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(palette_formats STATIC ${velmo_around_dir}/palette_formats.cpp)
target_include_directories(palette_formats PUBLIC ${velmo_around_dir})
add_library(velmo_colour STATIC ${velmo_around_dir}/palette_list.cpp
                                ${velmo_around_dir}/colour_cycle.cpp)
target_include_directories(velmo_colour PUBLIC ${velmo_around_dir})
target_link_libraries(velmo_colour PUBLIC palette_formats)

#include "gravik.h"
#include "kit.h"
void grv_shaded_triangle(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t,
                         std::int16_t, std::int16_t, std::int16_t, std::int16_t)
{
    ++kit_counts.shaded_triangle;
}

// The iteration limit as the user chooses it (iterations.h).
#include "iterations.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "velmo.h"

iterations_choice parse_iterations(const char* value)
{
    iterations_choice choice{false, false, pmax};
    if (value == nullptr)
        return choice;
    if (std::strcmp(value, "auto") == 0) {
        choice.ok = true;
        choice.automatic = true;
        return choice;
    }
    // Digits alone, no sign, no space; a value of more than 8 digits is
    // beyond the range whatever its leading zeros, so it is counted no
    // further than that.
    std::int64_t n = 0;
    const char* c = value;
    for (; *c >= '0' && *c <= '9'; ++c) {
        if (n <= iteration_limit_max)
            n = n * 10 + (*c - '0');
    }
    if (c == value || *c != '\0' || n < iteration_limit_min || n > iteration_limit_max)
        return choice;
    choice.ok = true;
    choice.limit = static_cast<std::int32_t>(n);
    return choice;
}

const char* iterations_message(const char* value, char* out, std::size_t size)
{
    if (size == 0)
        return out;
    std::snprintf(out, size,
                  "velmo: --iterations takes a whole number from %d to %d or \"auto\", not "
                  "\"%s\"\n",
                  static_cast<int>(iteration_limit_min), static_cast<int>(iteration_limit_max),
                  value == nullptr ? "" : value);
    // Cut short: the line still ends with its newline.
    const std::size_t length = std::strlen(out);
    if (length > 0 && out[length - 1] != '\n')
        out[length - 1] = '\n';
    return out;
}

std::int32_t iterations_doubled(std::int32_t limit)
{
    if (limit >= iteration_limit_max)
        return limit;
    return limit > iteration_limit_max / 2 ? iteration_limit_max : limit * 2;
}

std::int32_t iterations_halved(std::int32_t limit)
{
    if (limit <= iteration_limit_min)
        return limit;
    const std::int32_t half = limit / 2 + limit % 2;
    return half < iteration_limit_min ? iteration_limit_min : half;
}

std::int32_t auto_iteration_limit(double width)
{
    constexpr double first_width = 2.8;  // the first view, -2.2 to 0.6
    const double w = std::fabs(width);
    if (std::isnan(w) || w >= first_width)
        return pmax;
    // Width 0 wants infinitely many: the top.
    const double wanted = pmax * std::sqrt(first_width / w);
    std::int32_t limit = pmax;
    while (limit < wanted && limit < iteration_limit_max)
        limit *= 2;
    return limit;
}

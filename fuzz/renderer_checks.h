// What renderer_checks.cpp saw of the views the renderers were asked to draw.
#pragma once

struct renderer_views {
    unsigned long calls;       // renderer calls
    unsigned long collapsed;   // views whose width or height is 0 in doubles
    unsigned long non_finite;  // views with an infinite or NaN edge
};
extern renderer_views renderer_views_seen;

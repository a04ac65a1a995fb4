// Zooms in about the box's centre with the old view's shape.
#include "proportions.h"

bool proportions_kept = false;

void proportions_after_zoom_in(double w, double h, explorer_state& s)
{
    if (!proportions_kept)
        return;
    const double height = (s.bot_x - s.top_x) * (h / w);
    const double centre = s.top_y + (s.bot_y - s.top_y) / 2.0;
    s.top_y = centre - height / 2.0;
    s.bot_y = centre + height / 2.0;
}

void proportions_switch() { proportions_kept = !proportions_kept; }

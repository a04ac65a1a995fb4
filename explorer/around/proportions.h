// Zooms in that keep the view's proportions: --keep-proportions and the key
// a. Off, a zoom in makes the box's square the whole screen, and the
// picture's stretch grows by the screen's shape with every zoom.
#pragma once

#include <cstdint>

#include "velmo.h"

// Whether zooms in keep the view's proportions: --keep-proportions
// (at.h) turns it on at start.
extern bool proportions_kept;

// Called at the end of a zoom in, with the old view's width w and height h
// and s holding the box's region as the new view: while proportions are
// kept, the new height becomes the new width times h / w, about the box's
// centre. The width and the corners left and right stay the box's.
void proportions_after_zoom_in(double w, double h, explorer_state& s);

// The key a: keeping on or off. Nothing is drawn; the title tells.
void proportions_switch();

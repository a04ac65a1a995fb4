// The key list that F1 shows over the picture, in the window and on the web
// page alike: one text, so that the two never tell different keys.
#include "kit.h"

const char* const kit_key_list =
    "+  -        grow / shrink the box (mouse wheel)\n"
    "8 2 4 6     move the box (arrows; a click moves it toward the pointer)\n"
    "R r         redraw the screen / the box, sampled\n"
    "D d         ... coarsely sampled\n"
    "P p         ... at full detail\n"
    "F f         ... with the fast box renderer\n"
    "e           zoom in to the box (double click)\n"
    "E           zoom out threefold (right click)\n"
    "T t         next colouring style\n"
    "u U         back / forward through the views (mouse buttons)\n"
    "h           home: the view the run started on\n"
    "a           zooms in keep the view's proportions, or not\n"
    "I i         double / halve the iteration limit\n"
    "Z           deep mode on / off (past double precision)\n"
    "3           relief view\n"
    "[ ]         previous / next palette\n"
    "c  C        start or stop colour cycling / reverse it\n"
    "<  >        cycle slower / faster (1 to 240 steps a second)\n"
    "q           quit (also closing the window)\n"
    "F12         save the screen as velmo-N.png\n"
    "F1          this list, until the next key";

// velmo's --help text lives here alone, so that every option and key added
// around the explorer is described in one place.
#include "usage.h"

#include <cstdio>
#include <cstring>

// VELMO_VERSION, the project's version, comes from the build.

namespace {

// Answers --help and --version and tells start-up whether anything is left to do. The help is one
// string constant, joined from its pieces at compile time; velmo_info_option writes it, or the
// version line, to standard output when the first argument asks for it. No state is kept and
// nothing is printed for other arguments, so a false result means the command line is still to be
// read. The ranges, defaults and sample numbers in the text are typed by hand, so a change to a
// limit or a key elsewhere has to be repeated here.
constexpr const char* help_text =
    "Usage: velmo [MODE]\n"
    "   or: velmo MODE PICTURE.png\n"
    "   or: velmo --palette FILE [MODE [PICTURE.png]]\n"
    "   or: velmo [OPTIONS] [MODE [PICTURE.png]]\n"
    "   or: velmo --render PICTURE.png WIDTHxHEIGHT OUT.png\n"
    "   or: velmo --zoom-video TO.png SECONDS OUT [--from FROM.png] [--size WxH]\n"
    "             [--fps N] [--cycle STEPS]\n"
    "   or: velmo --iterations N|auto --render PICTURE.png WIDTHxHEIGHT OUT.png\n"
    "Explore the Mandelbrot set on a 256-colour screen, steered from the keyboard.\n"
    "The colours come from the palette file velmo.rgb in the current folder, from\n"
    "FILE with --palette (any format huemap reads: .map text, GIMP, JASC, Adobe\n"
    ".act, 768 bytes; fewer than 256 colours are repeated in order), or from the\n"
    "picture's own palette when one is given without --palette.\n"
    "\n"
    "MODE is the screen mode; without it, or outside 1..5, a menu asks for it:\n"
    "  1  640x400     2  640x480     3  800x600     4  1024x768     5  1280x1024\n"
    "\n"
    "Keys (case-sensitive; any other key is ignored):\n"
    "  +          grow the selection box by 2 pixels, up to 98\n"
    "  -          shrink the box by 2 pixels, down to 10\n"
    "  8 2 4 6    move the box up, down, left, right by 5 pixels (also the arrows)\n"
    "  R  r       redraw the screen / the box, sampled\n"
    "  D  d       redraw the screen / the box, coarsely sampled\n"
    "  P  p       redraw the screen / the box at full detail\n"
    "  F  f       redraw the screen / the box with the fast box renderer\n"
    "  e          zoom in: the box becomes the whole view\n"
    "  E          zoom out threefold about the same centre\n"
    "  T  t       next colouring style: escape count, logarithm, sine\n"
    "  u  U       back / forward through the last 200 views\n"
    "  h          home: the view the run started on\n"
    "  a          zooms in keep the view's proportions, or stop keeping them\n"
    "  I  i       double / halve the escape count's iteration limit (16..16777216)\n"
    "  3          relief view of the current view\n"
    "  [  ]       previous / next palette: the start palette, the installed\n"
    "             palettes, then the current folder's palette files by name\n"
    "  c          start / stop cycling colours 1..255 (0, the inside, stays)\n"
    "  C          reverse the cycling\n"
    "  <  >       cycle at half / twice the speed (1 to 240 steps a second; 30)\n"
    "  Z          deep mode on / off, then a new picture (headless: with --deep)\n"
    "  q          quit\n"
    "  F12        in the window: save the screen as velmo-N.png\n"
    "  F1         in the window: this key list over the picture, until the next key\n"
    "\n"
    "The mouse, in the window, types keys: a click the moves (6 4 2 8) that bring\n"
    "the box's centre nearest the pointer, as far as the edges allow; a double\n"
    "click also e, a right click E, the wheel + (away from you) and -, the back\n"
    "and forward buttons u and U.\n"
    "The title shows the mode, the view's centre and width, the style, the\n"
    "iteration limit when it is not 256 (and the palette, once --palette, [ or ]\n"
    "chose one).\n"
    "Cycling runs by the clock in the window and on the web page; on the headless\n"
    "screen, where no time passes, it moves one step for every key read.\n"
    "\n"
    "--iterations N sets the escape count's iteration limit, 16..16777216 (256\n"
    "without it); points still inside after N iterations are colour 0, and past\n"
    "255 the colours go round 1..255 again. --iterations auto lets the limit\n"
    "follow the view: at every new view (start, zoom in, zoom out) it is 256\n"
    "times the square root of how many times narrower the view is than the first\n"
    "one (2.8 wide), rounded up to a power of two, at least 256 (width 1e-3 gives\n"
    "16384, 1e-7 2097152); I and i move it from there, and later views keep that\n"
    "many doublings or halvings.\n"
    "\n"
    "Every PNG velmo writes keeps its view, style and iteration limit. velmo MODE\n"
    "PICTURE.png starts on a picture's view; --render draws it as a poster of\n"
    "WIDTHxHEIGHT pixels (2..65535 each) with the picture's palette. Both use the\n"
    "picture's limit unless --iterations is given.\n"
    "\n"
    "--zoom-video zooms from FROM's view (default: the default view) to TO's in\n"
    "SECONDS seconds at N frames a second (30), each frame WxH (1280x720), in TO's\n"
    "style, palette and iteration limit (--iterations before it overrides the\n"
    "limit; auto gives each frame the rule's limit for its width); --cycle turns\n"
    "the palette STEPS registers a frame. OUT\n"
    "ending in .mp4 is H.264, .webm VP9 (both through ffmpeg); a folder, or a name\n"
    "ending in /, gets PNG frames that carry their views. FROM and TO may be deep\n"
    "views: the path is computed in MPFR, and frames past double precision are\n"
    "deep views.\n"
    "\n"
    "Options, before MODE (and before or after --palette FILE):\n"
    "      --at RE IM WIDTH     start centred on RE + IM i, WIDTH wide (IM may be\n"
    "                           written as the title shows it: + 0.13i)\n"
    "      --view LINK          start on the view of a web page's address (view=),\n"
    "                           its style and iteration limit (a deep view's\n"
    "                           link, d..., in deep mode)\n"
    "      --keep-proportions   zooms in keep the view's proportions (as a does)\n"
    "      --iterations N|auto  the escape count's iteration limit (below)\n"
    "      --deep               deep mode, past double precision (below)\n"
    "\n"
    "Environment: VELMO_VIDEO=window|headless, VELMO_KEYS=FILE, VELMO_TYPEAHEAD=1,\n"
    "VELMO_RECORD=FILE, VELMO_SNAPSHOT=FILE, VELMO_THREADS=N (see velmo(1)).\n"
    "\n"
    "Deep mode (--deep, Z, or a picture of a deep view): past the threshold of\n"
    "double precision (a pixel 2^-40 of the centre) the view's centre is held in\n"
    "MPFR and pictures are drawn by perturbation, down to widths of about 1e-302.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 after q or a finished poster or video; 1 when the screen or the\n"
    "palette cannot be set up (a --palette FILE that cannot be read says why in one\n"
    "line), a picture or an option cannot be read, or a poster or a video cannot be\n"
    "written.\n";

}  // namespace

// Looks at argv[1] alone, so velmo --help 3 prints the help and ignores the 3, while velmo --deep
// --help gets false here and is left to the rest of start-up. The result is the caller's only sign
// that text was written: the function does not end the program itself.
bool velmo_info_option(std::int16_t argn, char** argv)
{
    // argv[0] is the program's name, so a count of 1 means no argument was given. argv[1] is then
    // the null pointer that ends the array, which strcmp must not be handed, so this test has to
    // stay ahead of both comparisons. A bare velmo returns false and goes on to start-up.
    if (argn < 2)
        return false;
    // strcmp gives 0 only for the whole word in the same case, so --Help and --help=keys do not
    // match and fall through to the final false.
    if (std::strcmp(argv[1], "--help") == 0) {
        // fputs copies the text as it stands, with no format to interpret, so a percent sign can
        // be added to the help without doubling it. It adds no newline of its own; the last piece
        // of the literal supplies it.
        std::fputs(help_text, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        // The version is the argument of a %s, so the build has to define VELMO_VERSION as a
        // quoted string; a bare number would not do. The newline is part of the format here.
        std::printf("velmo %s\n", VELMO_VERSION);
        return true;
    }
    // Nothing has been printed and argv is unchanged at this point, so start-up can parse the
    // arguments from the first one.
    return false;
}

// What both converters share: their input opened as a file to read, and the
// palette file they write opened so that a run that converts nothing leaves
// it exactly as it was.
#pragma once

#include <cstdio>

// The palette file, open for writing but not yet emptied. `created` tells
// that this run made it, so giving up removes it again.
struct palette_target {
    int fd = -1;
    bool created = false;
};

// The input, read as raw bytes; nullptr when it cannot be opened or is a
// folder, which holds nothing to convert either.
[[nodiscard]] std::FILE* open_input(const char* name);

// Opens `name` for writing without emptying it: an existing file is written
// through any symbolic link with its permissions as they are, a missing one
// is created. fd < 0 when it cannot be opened for writing.
[[nodiscard]] palette_target open_target(const char* name);

// Whether the palette is the very file being read (the same device and
// inode, however it was named). Only regular files are compared: a device
// or a pipe named twice loses nothing.
[[nodiscard]] bool is_input(const palette_target& target, std::FILE* input);

// Nothing converted: the palette is closed untouched, or removed again when
// this run created it.
void abandon_target(palette_target& target, const char* name);

// The conversion begins: a regular file is emptied now, and the palette is
// written through the stream returned from here on, closed by the caller.
[[nodiscard]] std::FILE* begin_writing(palette_target& target);

// --help and --version, when the first argument asks for one of them: the
// text goes to standard output and the caller ends with status 0.
[[nodiscard]] bool info_option(int argc, char* argv[], const char* help_text, const char* program);

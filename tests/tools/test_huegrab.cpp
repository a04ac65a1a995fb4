// huegrab run as a user runs it: bitmaps built byte by byte, the palette's
// exact bytes, standard output and exit status compared.
#include "tool_run.h"

#include <cstdint>

namespace {

using tool_run::bytes;
using tool_run::file_case;

const std::string program = HUEGRAB_BIN;
const bytes not_bitmap = "Not a bitmap!\n";
const bytes wrong_depth = "8 and 24 bit files only please!\n";
const bytes notices = "24 bit images don't have a palette.\nI'll just grab the first 256 pixels.\n";

void put16(bytes& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

void put32(bytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

// The 14-byte file header and the 40-byte information header of a
// bottom-up bitmap, its sizes filled in as a paint program would.
bytes header(unsigned bits, int width, int height, int table_entries, std::size_t data_size)
{
    bytes b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    const std::size_t data_at = 54 + 4 * static_cast<std::size_t>(table_entries);
    put32(b, 2, static_cast<std::uint32_t>(data_at + data_size));
    put32(b, 10, static_cast<std::uint32_t>(data_at));
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, bits);
    put32(b, 34, static_cast<std::uint32_t>(data_size));
    put32(b, 46, static_cast<std::uint32_t>(table_entries));
    return b;
}

// An 8-bit bitmap with `entries` table entries: entry 0 is blue 10, green
// 20, red 30, and later ones hold 10, 13 and 26 among other bytes.
bytes bitmap8(int entries, int width = 8, int height = 4)
{
    bytes table;
    for (int k = 0; k < entries; ++k) {
        const int blue = k == 0 ? 10 : (k * 13) % 256;
        const int green = k == 0 ? 20 : (k * 26 + 10) % 256;
        const int red = k == 0 ? 30 : 255 - k;
        table += {static_cast<char>(blue), static_cast<char>(green), static_cast<char>(red),
                  static_cast<char>(k == 0 ? 0 : 0xa5)};
    }
    bytes pixels;
    for (int k = 0; k < width * height; ++k)
        pixels += static_cast<char>((k * 7 + 1) % 256);
    return header(8, width, height, entries, pixels.size()) + table + pixels;
}

// A 24-bit bitmap: rows of blue, green, red pixels, each row brought to a
// multiple of 4 bytes with filler bytes 0xee.
bytes bitmap24(int width, int height)
{
    const int row = (3 * width + 3) / 4 * 4;
    bytes pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels +=
                {static_cast<char>(x), static_cast<char>(y * 16 + 3), static_cast<char>(255 - x)};
        }
        pixels += bytes(static_cast<std::size_t>(row - 3 * width), '\xee');
    }
    return header(24, width, height, 0, pixels.size()) + pixels;
}

// What the palette must hold, read straight off the file's bytes: 256
// entries from offset 54, 4 bytes apart for 8 bits, 3 for 24, turned from
// blue, green, red into red, green, blue; 255 beyond the end.
bytes reference(const bytes& bitmap, int bits)
{
    auto at = [&](std::size_t i) { return i < bitmap.size() ? bitmap[i] : '\xff'; };
    const std::size_t step = bits == 8 ? 4 : 3;
    bytes palette;
    for (std::size_t k = 0; k < 256; ++k) {
        const std::size_t entry = 54 + step * k;
        palette += {at(entry + 2), at(entry + 1), at(entry)};
    }
    return palette;
}

// Header fields the converter must not look at, set to nonsense.
bytes with_lying_header(bytes b)
{
    put32(b, 2, 7);            // file size
    put32(b, 10, 5000);        // offset of the pixel data
    put32(b, 14, 13);          // information header size
    b[29] = 1;                 // high byte of bits per pixel: 264
    put32(b, 30, 1);           // compression
    put32(b, 46, 3);           // colours used
    put32(b, 18, 0xffffffff);  // width
    return b;
}

// The same bitmap with a longer information header of `size` bytes, as
// today's programs write: the fields after the classic 40 bytes (colour
// masks, colour space, gamma, intent, profile) filled with bytes that
// would show in a palette taken from the wrong place.
bytes with_info_header(const bytes& classic, std::uint32_t size)
{
    bytes extra;
    for (std::uint32_t i = 40; i < size; ++i)
        extra += static_cast<char>((i * 29 + 7) % 256);
    bytes b = classic.substr(0, 54) + extra + classic.substr(54);
    put32(b, 14, size);
    put32(b, 10, static_cast<std::uint32_t>(b.size() - (classic.size() - 54)));
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// The same bitmap in the OS/2 layout: a 12-byte information header (16-bit
// width and height, the bit count at 24) and, for 8 bits, a table of 3-byte
// entries at 26, as ImageMagick's BMP2 writer makes it.
bytes with_os2_header(const bytes& classic)
{
    const auto bits = static_cast<unsigned>(static_cast<unsigned char>(classic[28]));
    const std::size_t data_at =
        static_cast<unsigned char>(classic[10]) + 256u * static_cast<unsigned char>(classic[11]);
    bytes b = classic.substr(0, 14) + bytes(12, '\0');
    put32(b, 14, 12);
    b.replace(18, 2, classic.substr(18, 2));
    b.replace(20, 2, classic.substr(22, 2));
    put16(b, 22, 1);
    put16(b, 24, bits);
    for (std::size_t entry = 54; entry < data_at; entry += 4)
        b += classic.substr(entry, 3);
    b += classic.substr(data_at);
    put32(b, 10, static_cast<std::uint32_t>(b.size() - (classic.size() - data_at)));
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// What the palette of an OS/2 bitmap must hold: 256 entries of 3 bytes
// from offset 26, turned into red, green, blue; 255 beyond the end.
bytes os2_reference(const bytes& bitmap)
{
    auto at = [&](std::size_t i) { return i < bitmap.size() ? bitmap[i] : '\xff'; };
    bytes palette;
    for (std::size_t entry = 26; entry < 26 + 3 * 256; entry += 3)
        palette += {at(entry + 2), at(entry + 1), at(entry)};
    return palette;
}

// Each bitmap is the input of one case with a named palette file; a
// rejected bitmap leaves no palette file behind.
file_case grabs(const std::string& name, const bytes& bitmap, const bytes& out,
                const bytes& palette)
{
    const bool converted = out == notices || out.empty();
    file_case c{name, {{"in.bmp", bitmap}}, {"in.bmp", "out.pal"},
                out,  converted ? 0 : 1,    {{"in.bmp", bitmap}}};
    if (converted)
        c.after["out.pal"] = palette;
    return c;
}

bytes with_bits(unsigned bits)
{
    bytes b = bitmap8(256);
    put16(b, 28, bits);
    return b;
}

std::vector<file_case> bitmap_cases()
{
    const bytes full8 = bitmap8(256);
    const bytes short_table = bitmap8(16);
    const bytes table_cut = bitmap8(256).substr(0, 54 + 4 * 100 + 2);
    const bytes wide24 = bitmap24(256, 2);
    const bytes narrow24 = bitmap24(10, 40);
    const bytes short24 = bitmap24(5, 1);
    const bytes lying = with_lying_header(full8);
    bytes all_bytes = full8;
    for (std::size_t i = 54; i < 54 + 1024; ++i)
        all_bytes[i] = static_cast<char>(i % 256);

    return {
        grabs("8_bit", full8, "", reference(full8, 8)),
        grabs("8_bit_every_byte_value", all_bytes, "", reference(all_bytes, 8)),
        grabs("8_bit_other_header_fields_ignored", lying, "", reference(full8, 8)),
        grabs("8_bit_short_table_reads_on", short_table, "", reference(short_table, 8)),
        grabs("8_bit_cut_in_the_table", table_cut, "", reference(table_cut, 8)),
        grabs("24_bit_256_wide", wide24, notices, reference(wide24, 24)),
        grabs("24_bit_narrow_rows_with_filler", narrow24, notices, reference(narrow24, 24)),
        grabs("24_bit_short", short24, notices, reference(short24, 24)),
        grabs("24_bit_header_only", header(24, 1, 1, 0, 0), notices, bytes(768, '\xff')),
        grabs("4_bit", with_bits(4), wrong_depth, ""),
        grabs("1_bit", with_bits(1), wrong_depth, ""),
        grabs("16_bit", with_bits(16), wrong_depth, ""),
        grabs("32_bit", with_bits(32), wrong_depth, ""),
        grabs("bits_high_byte_only", with_bits(0x0800), wrong_depth, ""),
        grabs("bare_BM", "BM", wrong_depth, ""),
        grabs("BM_and_short_header", full8.substr(0, 28), wrong_depth, ""),
        grabs("header_up_to_bits", full8.substr(0, 29), "", bytes(768, '\xff')),
        grabs("empty_file", "", not_bitmap, ""),
        grabs("lone_B", "B", not_bitmap, ""),
        grabs("B_then_X", "BX" + full8.substr(2), not_bitmap, ""),
        grabs("M_then_B", "MB" + full8.substr(2), not_bitmap, ""),
        grabs("lower_case_bm", "bm" + full8.substr(2), not_bitmap, ""),
    };
}

// A 108- or 124-byte information header moves the table or the pixels to
// 14 + its size, and the palette is the one of the classic layout; every
// other size keeps offset 54, so the bytes there are taken as before.
std::vector<file_case> header_size_cases()
{
    std::vector<file_case> cases;
    const std::pair<std::string, bytes> bitmaps[] = {
        {"8_bit", bitmap8(256)},
        {"8_bit_short_table", bitmap8(16, 4, 2)},
        {"24_bit_256_wide", bitmap24(256, 2)},
        {"24_bit_narrow_rows", bitmap24(10, 40)},
    };
    for (const auto& [kind, classic] : bitmaps) {
        const bool eight = classic[28] == 8;
        const bytes out = eight ? "" : notices;
        for (const std::uint32_t size : {108u, 124u}) {
            cases.push_back(grabs(kind + "_header_" + std::to_string(size),
                                  with_info_header(classic, size), out,
                                  reference(classic, eight ? 8 : 24)));
        }
        for (const std::uint32_t size :
             {11u, 13u, 52u, 56u, 64u, 107u, 109u, 123u, 125u, 0x1006cu, 0x7c000000u}) {
            const bytes other = with_info_header(classic, size < 200 ? size : 124);
            bytes kept = other;
            put32(kept, 14, size);
            cases.push_back(grabs(kind + "_header_" + std::to_string(size) + "_keeps_54", kept, out,
                                  reference(kept, eight ? 8 : 24)));
        }
    }
    // The 12-byte OS/2 header: the bit count at 24, 3-byte entries at 26. A
    // full table gives the palette of the classic layout; a short one reads
    // on into the pixels as the classic layout does.
    for (const auto& [kind, classic] : bitmaps) {
        const bool eight = classic[28] == 8;
        const bytes os2 = with_os2_header(classic);
        cases.push_back(grabs(kind + "_os2_header", os2, eight ? "" : notices, os2_reference(os2)));
    }
    cases.push_back(grabs("8_bit_os2_header_full_table", with_os2_header(bitmap8(256)), "",
                          reference(bitmap8(256), 8)));
    cases.push_back(grabs("24_bit_os2_header_256_wide", with_os2_header(bitmap24(256, 2)), notices,
                          reference(bitmap24(256, 2), 24)));
    // Its bit count is the one at 24, whatever lies at 28.
    bytes four = with_os2_header(bitmap8(256));
    put16(four, 24, 4);
    four[28] = 8;
    cases.push_back(grabs("4_bit_os2_header", four, wrong_depth, ""));
    cases.push_back(grabs("os2_cut_behind_bits", with_os2_header(bitmap8(256)).substr(0, 25), "",
                          bytes(768, '\xff')));
    cases.push_back(
        grabs("os2_cut_before_bits", with_os2_header(bitmap8(256)).substr(0, 24), wrong_depth, ""));
    // The size field itself cut short reads as 255s: the classic offset.
    const bytes v5 = with_info_header(bitmap8(256), 124);
    cases.push_back(grabs("size_field_cut_short", v5.substr(0, 16), wrong_depth, ""));
    bytes cut = v5.substr(0, 29);
    cases.push_back(grabs("cut_behind_bits", cut, "", bytes(768, '\xff')));
    cases.push_back(grabs("cut_in_the_v5_table", v5.substr(0, 138 + 4 * 100 + 1), "",
                          reference(bitmap8(256).substr(0, 54 + 4 * 100 + 1), 8)));
    return cases;
}

class huegrab_header_size : public testing::TestWithParam<file_case> {};

TEST_P(huegrab_header_size, finds_the_table) { tool_run::check_case(program, GetParam()); }

INSTANTIATE_TEST_SUITE_P(cases, huegrab_header_size, testing::ValuesIn(header_size_cases()),
                         tool_run::case_name);

// The OS/2 fixture builder: the table's entries lose their fourth byte and
// the pixels follow them unchanged.
TEST(huegrab_fixtures, os2_header_packs_the_table)
{
    const bytes classic = bitmap8(256);
    const bytes b = with_os2_header(classic);
    EXPECT_EQ(b.size(), classic.size() - 28 - 256);
    EXPECT_EQ(b.substr(26 + 768), classic.substr(54 + 1024));
    EXPECT_EQ(b[24], 8);
    EXPECT_EQ(os2_reference(b), reference(classic, 8));
    EXPECT_NE(reference(b, 8), reference(classic, 8));
}

// The fixture builder: the table really moved, and lies where the classic
// layout's offset would read header fields.
TEST(huegrab_fixtures, longer_headers_move_the_table)
{
    const bytes classic = bitmap8(256);
    for (const std::uint32_t size : {108u, 124u}) {
        const bytes b = with_info_header(classic, size);
        EXPECT_EQ(b.size(), classic.size() + size - 40);
        EXPECT_EQ(b.substr(14 + size), classic.substr(54));
        EXPECT_NE(reference(b, 8), reference(classic, 8));
    }
}

class huegrab_bitmap : public testing::TestWithParam<file_case> {};

TEST_P(huegrab_bitmap, converts) { tool_run::check_case(program, GetParam()); }

INSTANTIATE_TEST_SUITE_P(cases, huegrab_bitmap, testing::ValuesIn(bitmap_cases()),
                         tool_run::case_name);

// The fixtures themselves: entry 0 stored as 10, 20, 30, 0 gives a palette
// that begins 30, 20, 10; the 256-wide bitmap's bottom row comes first.
TEST(huegrab_fixtures, known_first_entries)
{
    EXPECT_EQ(reference(bitmap8(256), 8).substr(0, 3), bytes("\x1e\x14\x0a"));
    EXPECT_EQ(reference(bitmap24(256, 2), 24).substr(0, 6), bytes("\xff\x03\x00\xfe\x03\x01", 6));
    EXPECT_EQ(reference(bitmap24(256, 2), 24).substr(765), bytes("\x00\x03\xff", 3));
}

std::vector<file_case> argument_cases()
{
    const bytes bmp = bitmap8(256);
    const bytes palette = reference(bmp, 8);
    const bytes old(2000, 'o');
    const auto folder = tool_run::folder_mark;
    return {
        {"no_argument",
         {{"temp.pal", old}},
         {},
         "Usage: huegrab bitmap [palette]\n",
         1,
         {{"temp.pal", old}}},
        {"one_argument_writes_temp_pal",
         {{"in.bmp", bmp}},
         {"in.bmp"},
         "",
         0,
         {{"in.bmp", bmp}, {"temp.pal", palette}}},
        {"one_argument_replaces_temp_pal",
         {{"in.bmp", bmp}, {"temp.pal", old}},
         {"in.bmp"},
         "",
         0,
         {{"in.bmp", bmp}, {"temp.pal", palette}}},
        {"two_arguments_replace_the_named",
         {{"in.bmp", bmp}, {"out.pal", old}},
         {"in.bmp", "out.pal"},
         "",
         0,
         {{"in.bmp", bmp}, {"out.pal", palette}}},
        {"three_arguments_write_temp_pal",
         {{"in.bmp", bmp}},
         {"in.bmp", "out.pal", "x"},
         "",
         0,
         {{"in.bmp", bmp}, {"temp.pal", palette}}},
        {"bitmap_missing_temp_pal_untouched",
         {{"temp.pal", old}},
         {"in.bmp"},
         "Can't find in.bmp!\n",
         1,
         {{"temp.pal", old}}},
        {"bitmap_missing_named_untouched",
         {{"out.pal", old}},
         {"in.bmp", "out.pal"},
         "Can't find in.bmp!\n",
         1,
         {{"out.pal", old}}},
        {"bitmap_name_as_typed",
         {},
         {"./no/../in.bmp", "out.pal"},
         "Can't find ./no/../in.bmp!\n",
         1,
         {}},
        {"named_palette_unwritable",
         {{"in.bmp", bmp}},
         {"in.bmp", "no/out.pal"},
         "Can't write to no/out.pal!\n",
         1,
         {{"in.bmp", bmp}}},
        {"temp_pal_unwritable",
         {{"in.bmp", bmp}, {"temp.pal", folder}},
         {"in.bmp"},
         "Can't write to temp.pal!\n",
         1,
         {{"in.bmp", bmp}, {"temp.pal", folder}}},
        {"temp_pal_unwritable_three_arguments",
         {{"in.bmp", bmp}, {"temp.pal", folder}},
         {"in.bmp", "out.pal", "x"},
         "Can't write to temp.pal!\n",
         1,
         {{"in.bmp", bmp}, {"temp.pal", folder}}},
        {"rejected_bitmap_keeps_temp_pal",
         {{"in.bmp", "GIF89a"}, {"temp.pal", old}},
         {"in.bmp"},
         not_bitmap,
         1,
         {{"in.bmp", "GIF89a"}, {"temp.pal", old}}},
        {"bitmap_piped_in_8_bit",
         {},
         {"/dev/stdin", "out.pal"},
         "",
         0,
         {{"out.pal", palette}},
         bmp},
        {"bitmap_piped_in_24_bit",
         {},
         {"/dev/stdin", "out.pal"},
         notices,
         0,
         {{"out.pal", reference(bitmap24(10, 40), 24)}},
         bitmap24(10, 40)},
        {"bitmap_piped_in_4_bit", {}, {"/dev/stdin", "out.pal"}, wrong_depth, 1, {}, with_bits(4)},
        {"bitmap_is_a_folder",
         {{"in.bmp", folder}, {"out.pal", old}},
         {"in.bmp", "out.pal"},
         "Can't find in.bmp!\n",
         1,
         {{"in.bmp", folder}, {"out.pal", old}}},
        {"bitmap_is_a_folder_temp_pal",
         {{"in.bmp", folder}},
         {"in.bmp"},
         "Can't find in.bmp!\n",
         1,
         {{"in.bmp", folder}}},
        {"palette_is_a_folder_checked_before_the_bitmap",
         {{"in.bmp", "GIF89a"}, {"out.pal", folder}},
         {"in.bmp", "out.pal"},
         "Can't write to out.pal!\n",
         1,
         {{"in.bmp", "GIF89a"}, {"out.pal", folder}}},
    };
}

class huegrab_arguments : public testing::TestWithParam<file_case> {};

TEST_P(huegrab_arguments, reports) { tool_run::check_case(program, GetParam()); }

INSTANTIATE_TEST_SUITE_P(cases, huegrab_arguments, testing::ValuesIn(argument_cases()),
                         tool_run::case_name);

// The final close is where buffered bytes meet a full disk: status 255 and
// nothing more printed. A rejected bitmap keeps its own report.
TEST(huegrab_full_disk, final_close_fails_with_255)
{
    ASSERT_TRUE(tool_run::dev_full_is_device());
    struct attempt {
        bytes bitmap;
        bytes out;
        int status;
    };
    for (const attempt& a :
         {attempt{bitmap8(256), "", 255}, attempt{bitmap24(256, 1), notices, 255},
          attempt{"BM", wrong_depth, 1}}) {
        tool_run::scratch folder;
        folder.put("in.bmp", a.bitmap);
        const auto result = tool_run::run(program, {"in.bmp", "/dev/full"}, folder.path());
        EXPECT_EQ(result.out, a.out);
        EXPECT_EQ(result.status, a.status);
        EXPECT_EQ(folder.listing(), (std::map<std::string, bytes>{{"in.bmp", a.bitmap}}));
    }
    EXPECT_TRUE(tool_run::dev_full_is_device());
}

}  // namespace

namespace {

// ImageMagick's convert, when it is installed (the tests' dependencies
// bring it in; a machine without it skips these two).
std::optional<std::string> imagemagick()
{
    for (const std::string path : {"/usr/bin/convert", "/usr/local/bin/convert"}) {
        if (access(path.c_str(), X_OK) != 0)
            continue;
        tool_run::scratch folder;
        const auto result = tool_run::run(path, {"-version"}, folder.path());
        if (result.status == 0 && result.out.find("ImageMagick") != std::string::npos)
            return path;
    }
    return std::nullopt;
}

// A one-row picture of `width` distinct colours, as a binary PPM, and the
// colours as red, green, blue bytes.
bytes colour_row(int width)
{
    bytes row;
    for (int k = 0; k < width; ++k) {
        row += {static_cast<char>((k * 7) % 256), static_cast<char>(255 - k),
                static_cast<char>((k * 13 + 5) % 256)};
    }
    return row;
}

std::uint32_t get32(const bytes& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// Converts the row to BMP with ImageMagick's default writer (its pixels
// left uncompressed, so the test can read them) and returns
// the bitmap, or fails the test.
bytes convert_row(const std::string& convert, int width, const std::string& type,
                  const std::string& format = "BMP")
{
    tool_run::scratch folder;
    folder.put("row.ppm", "P6\n" + std::to_string(width) + " 1\n255\n" + colour_row(width));
    const auto made =
        tool_run::run(convert, {"row.ppm", "-type", type, "-compress", "None", format + ":row.bmp"},
                      folder.path());
    EXPECT_EQ(made.status, 0) << made.out;
    return folder.listing()["row.bmp"];
}

// huegrab of a palette bitmap of one row, converted by convert_row: the
// palette entry of each pixel's index is the pixel's colour.
void expect_palette_of_row(const bytes& bmp, int width)
{
    tool_run::scratch folder;
    folder.put("row.bmp", bmp);
    const auto result = tool_run::run(program, {"row.bmp", "row.pal"}, folder.path());
    EXPECT_EQ(result.out, "");
    ASSERT_EQ(result.status, 0);
    const bytes palette = folder.listing()["row.pal"];
    ASSERT_EQ(palette.size(), 768u);
    const bytes colours = colour_row(width);
    const std::size_t pixels = get32(bmp, 10);
    for (int k = 0; k < width; ++k) {
        const auto index = static_cast<unsigned char>(bmp[pixels + static_cast<std::size_t>(k)]);
        EXPECT_EQ(palette.substr(3u * index, 3),
                  colours.substr(3u * static_cast<std::size_t>(k), 3))
            << "pixel " << k;
    }
}

}  // namespace

// A palette picture as ImageMagick writes it: its one row of pixels are
// table indices, and the palette entry of each index is the pixel's colour.
TEST(huegrab_imagemagick, palette_bitmap)
{
    const auto convert = imagemagick();
    if (!convert)
        GTEST_SKIP() << "ImageMagick is not installed";
    const int width = 40;
    const bytes bmp = convert_row(*convert, width, "Palette");
    ASSERT_GE(bmp.size(), 54u);
    ASSERT_EQ(bmp[28], 8) << "ImageMagick wrote another depth";
    EXPECT_TRUE(get32(bmp, 14) == 108 || get32(bmp, 14) == 124)
        << "the table lies behind a " << get32(bmp, 14) << "-byte header, not a longer one";

    expect_palette_of_row(bmp, width);
}

// A palette picture in ImageMagick's OS/2 layout (BMP2: the 12-byte header,
// 3-byte table entries): the palette entry of each index is the pixel's
// colour.
TEST(huegrab_imagemagick, os2_palette_bitmap)
{
    const auto convert = imagemagick();
    if (!convert)
        GTEST_SKIP() << "ImageMagick is not installed";
    const int width = 40;
    const bytes bmp = convert_row(*convert, width, "Palette", "BMP2");
    ASSERT_GE(bmp.size(), 26u);
    ASSERT_EQ(get32(bmp, 14), 12u) << "ImageMagick wrote another header";
    ASSERT_EQ(bmp[24], 8) << "ImageMagick wrote another depth";

    expect_palette_of_row(bmp, width);
}

// A true-colour picture 256 pixels wide: its one row is the palette.
TEST(huegrab_imagemagick, true_colour_bitmap)
{
    const auto convert = imagemagick();
    if (!convert)
        GTEST_SKIP() << "ImageMagick is not installed";
    const bytes bmp = convert_row(*convert, 256, "TrueColor");
    ASSERT_GE(bmp.size(), 54u);
    ASSERT_EQ(bmp[28], 24) << "ImageMagick wrote another depth";

    tool_run::scratch folder;
    folder.put("row.bmp", bmp);
    const auto result = tool_run::run(program, {"row.bmp", "row.pal"}, folder.path());
    EXPECT_EQ(result.out, notices);
    ASSERT_EQ(result.status, 0);
    EXPECT_TRUE(folder.listing()["row.pal"] == colour_row(256));
}

// The box renderer: a grid of 6x6 blocks, 5 pixels apart, of which only the
// corners are evaluated. A block whose four corners agree is filled in one
// call; the others are drawn pixel by pixel as the row renderer draws them.
// The worker pool evaluates ahead, in the order the bands are drawn: rows
// of corners, and each band's detailed blocks once the corners of that band
// and of the next are known (a band evaluates the row it shares with the
// next band, once, for both). With helpers a band's kit calls are made
// there too, into a group of the kit's drawing, which draws them on a canvas
// of its own; the drawing thread makes the band's polls, in their order, and
// hands the group over, and the kit copies the canvas onto the screen. A key
// found part way through a band has the drawing thread draw that band
// itself, as far as its polls let it.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gravik.h"
#include "gravik_pool.h"
#include "point_batch.h"
#include "pool.h"
#include "seams.h"
#include "velmo.h"

namespace {

// One slot per box column of the widest region (a box every 5 columns of
// the widest screen) plus the right corner of the last box.
constexpr int slots = grv_max_width / 5 + 1;
static_assert(slots == 257);

// The box columns of a band, left to right, and their number. Every band
// uses the same list. A box that would pass XMAX moves to XMAX - 5 and is
// the last, so the list ends even when max_col lies beyond the screen.
// A box whose slot pair would not fit the store ends the list: that happens
// only for regions wider than the widest screen, which no caller passes.
int box_columns(std::int16_t min_col, std::int16_t max_col, std::array<std::int16_t, slots>& cols)
{
    int count = 0;
    for (int col = min_col; col < max_col; col += 5) {
        bool last = false;
        if (col + 5 > XMAX) {
            col = XMAX - 5;
            last = true;
        }
        const int j = (col - min_col) / 5;
        if (j < 0 || j + 1 >= slots)
            break;
        cols[static_cast<std::size_t>(count++)] = static_cast<std::int16_t>(col);
        if (last)
            break;
    }
    return count;
}

// A detailed block: 6 by 6 pixels, drawn as the row renderer draws the
// region col .. col + 5, top .. top + 5 at step 1 (a poll before each row,
// stopping at a waiting key, and one row write per row), from pixels
// evaluated beforehand: its top row `first`, its four inner rows at `inner`,
// six pixels a row, and its bottom row `last`.
constexpr int block_side = 6;
constexpr int inner_rows = block_side - 2;
constexpr int inner_bytes = inner_rows * block_side;

// Rows `from` .. `to` - 1 of a block, each polled first when `polled`.
void draw_block_rows(std::int16_t col, std::int16_t top, const std::uint8_t* first,
                     const std::uint8_t* inner, const std::uint8_t* last, int from, int to,
                     bool polled)
{
    const auto right = static_cast<std::int16_t>(col + block_side - 1);
    for (int r = from; r < to; ++r) {
        if (polled && kbd_key_waiting())
            return;
        const std::uint8_t* line = r == 0                ? first
                                   : r == block_side - 1 ? last
                                                         : inner + (r - 1) * block_side;
        grv_raster_line(col, right, static_cast<std::int16_t>(top + r), line);
    }
}

// What every band shares: the box columns, and each band's bottom corners,
// each column once. A box's left corner is the right corner of the box
// before it, but for the moved box.
struct box_job {
    double top_x, top_y, bot_x, bot_y;
    std::int16_t min_col, min_row;
    int bands, boxes, h, corner_count;
    std::array<std::int16_t, slots> cols;
    std::array<std::int16_t, 2 * slots> corner_cols;
    std::array<int, slots> left_at, right_at;
    // Where each box finds its top corners: in the top row of band 0 by slot
    // (first_*), in a later band's top corner row as the band before left the
    // slots (later_*).
    std::array<int, slots> first_left_at, first_right_at, later_left_at, later_right_at;
    // Whether bands may be filed in groups (there are helpers); each job's
    // number, in the bands' marks.
    bool grouped;
    std::uint32_t number;
};
box_job job{};

// The units of a job, in drawing order: corner rows 0 to corners_ahead,
// band 0, the next corner row, band 1, ..., the last corner row, then the
// last bands. Band b lies between corner rows b and b + 1 and needs corner
// row b + 2 as well, since it also evaluates the row it shares with band
// b + 1 where that band's blocks are detailed, which those corners decide.
// It comes one corner row later still, so that the thread that takes it
// seldom finds that row still being evaluated.
constexpr int corners_ahead = 3;
[[nodiscard]] int corner_unit(int row)
{
    return row <= corners_ahead ? row : 2 * row - corners_ahead;
}
[[nodiscard]] int band_unit(int band)
{
    return corners_ahead + band <= job.bands ? corners_ahead + 1 + 2 * band : job.bands + 1 + band;
}
[[nodiscard]] int unit_count() { return 2 * job.bands + 1; }

// Corner rows, kept until the bands on both sides of them and the band
// above those are evaluated; bands, kept until the band below them is drawn
// (see ahead_window).
constexpr int stored_corner_rows = ahead_window / 2 + corners_ahead + 2;
constexpr int stored_bands = ahead_window / 2 + 3;
std::array<std::array<std::int16_t, 2 * slots>, stored_corner_rows> corner_rows{};

// A band as it is drawn: per box, whether it is uniform and its colour
// (compared as 16-bit values, so 0 and 256 differ although both show as
// colour 0); the four inner rows of its detailed blocks, one block after
// the other in box order; and its bottom row, column `first box's column +
// i` at i, wherever its own or the next band's detailed blocks lie (the
// next band's top row is this row). Everything is kept as it is drawn, one
// byte a pixel, so that the drawing thread reads little and in order.
constexpr int grid_width = 5 * slots + 1;
struct band_values {
    int detailed;  // blocks
    bool filed;    // its calls in its group
    std::array<bool, slots> uniform;
    std::array<std::int16_t, slots> fill;
    std::array<std::uint8_t, inner_bytes * slots> inner;
    std::array<std::uint8_t, grid_width> bottom;
};
std::array<band_values, stored_bands> bands{};
// The first band's top row, laid out as a bottom row.
std::array<std::uint8_t, grid_width> first_row{};

[[nodiscard]] std::array<std::int16_t, 2 * slots>& corner_row(int row)
{
    return corner_rows[static_cast<std::size_t>(row % stored_corner_rows)];
}

[[nodiscard]] band_values& band(int b) { return bands[static_cast<std::size_t>(b % stored_bands)]; }

// Marks of bands half ready to be filed (job number, band): see
// second_of_two.
std::array<std::atomic<std::uint64_t>, stored_bands> band_marks{};
[[nodiscard]] std::uint64_t band_tag(int b)
{
    return (std::uint64_t{job.number} << 32) | static_cast<std::uint32_t>(b);
}

// A band's rows fit one group, and the bands evaluated ahead stay within
// the groups the kit keeps: the bands past the one being drawn, whose
// groups are open, are fewer than half a window.
static_assert(block_side <= grv_group_rows);
static_assert(ahead_window / 2 + 2 <= grv_group_canvases);

void evaluate_corner_row(int row)
{
    // Scratch lists, written before they are read: not cleared first.
    std::array<std::int16_t, 2 * slots> pixel_cols;
    std::array<std::int16_t, 2 * slots> pixel_rows;
    int count = 0;
    if (row == 0) {
        for (int s = 0; s <= job.h; ++s) {
            pixel_cols[static_cast<std::size_t>(count++)] =
                static_cast<std::int16_t>(job.min_col + 5 * s);
        }
    } else {
        for (int i = 0; i < job.corner_count; ++i) {
            pixel_cols[static_cast<std::size_t>(count++)] =
                job.corner_cols[static_cast<std::size_t>(i)];
        }
    }
    std::fill_n(pixel_rows.begin(), count, static_cast<std::int16_t>(job.min_row + 5 * row));
    point_batch(pixel_cols.data(), pixel_rows.data(), count, job.top_x, job.top_y, job.bot_x,
                job.bot_y, corner_row(row).data());
}

// Band b's boxes: whether each is uniform, and its colour, from corner rows
// b and b + 1.
void box_states(int b, std::array<bool, slots>& uniform, std::array<std::int16_t, slots>& fill)
{
    const std::int16_t* top = corner_row(b).data();
    const std::int16_t* bottom = corner_row(b + 1).data();
    const int* top_left = b == 0 ? job.first_left_at.data() : job.later_left_at.data();
    const int* top_right = b == 0 ? job.first_right_at.data() : job.later_right_at.data();
    for (int i = 0; i < job.boxes; ++i) {
        const auto bi = static_cast<std::size_t>(i);
        const std::int16_t upper_left = top[top_left[bi]];
        const std::int16_t upper_right = top[top_right[bi]];
        const std::int16_t lower_left = bottom[job.left_at[bi]];
        const std::int16_t lower_right = bottom[job.right_at[bi]];
        fill[bi] = upper_left;
        uniform[bi] =
            lower_left == lower_right && upper_left == upper_right && lower_left == upper_left;
    }
}

// The columns of the boxes listed in `boxes` (`count` of them, left to
// right), each once, as offsets from the first box's column: that is
// min_col but for a lone box moved left of it, so every block lies within
// the grid. Blocks side by side share a column. at[k] is where the k-th
// listed box's first column is in the list. Returns the list's length.
int list_columns(const std::array<std::int16_t, slots>& boxes, int count,
                 std::array<std::int16_t, grid_width>& list, std::array<int, slots>& at)
{
    int length = 0;
    int last = -1;  // the last column listed
    for (int k = 0; k < count; ++k) {
        const auto bk = static_cast<std::size_t>(k);
        const int first = job.cols[static_cast<std::size_t>(boxes[bk])] - job.cols[0];
        // Boxes go left to right, so a box that reaches back into the listed
        // columns finds all of them from its first on listed already.
        int from = first;
        at[bk] = length;
        if (first <= last) {
            at[bk] = length - 1 - (last - first);
            from = last + 1;
        }
        for (int c = from; c < first + block_side; ++c)
            list[static_cast<std::size_t>(length++)] = static_cast<std::int16_t>(c);
        last = first + block_side - 1;
    }
    return length;
}

// The columns between the corners of the boxes listed in `boxes`, each
// once, left to right, as list_columns gives them: a row of corners has the
// corners' values already.
int list_inner_columns(const std::array<std::int16_t, slots>& boxes, int count,
                       std::array<std::int16_t, grid_width>& list)
{
    int length = 0;
    int last = -1;  // the last column listed
    for (int k = 0; k < count; ++k) {
        const int first =
            job.cols[static_cast<std::size_t>(boxes[static_cast<std::size_t>(k)])] - job.cols[0];
        for (int c = std::max(first + 1, last + 1); c < first + block_side - 1; ++c)
            list[static_cast<std::size_t>(length++)] = static_cast<std::int16_t>(c);
        last = first + block_side - 2;
    }
    return length;
}

// The pixels of one batch.
struct pixel_list {
    std::array<std::int16_t, block_side * grid_width> cols, rows, results;
    int count = 0;
};

void list_row(pixel_list& pixels, std::int16_t row,
              const std::array<std::int16_t, grid_width>& list, int length)
{
    std::int16_t* cols = pixels.cols.data() + pixels.count;
    std::int16_t* rows = pixels.rows.data() + pixels.count;
    for (int k = 0; k < length; ++k) {
        cols[k] = static_cast<std::int16_t>(job.cols[0] + list[static_cast<std::size_t>(k)]);
        rows[k] = row;
    }
    pixels.count += length;
}

// A listed row's values to their columns in `to`, as the pixels they show.
void place_row(const std::int16_t* values, std::uint8_t* to,
               const std::array<std::int16_t, grid_width>& list, int length)
{
    for (int k = 0; k < length; ++k)
        to[list[static_cast<std::size_t>(k)]] = static_cast<std::uint8_t>(values[k]);
}

void evaluate_band_values(int b)
{
    ahead_need(corner_unit(b));
    ahead_need(corner_unit(b + 1));
    const bool next_band = b + 1 < job.bands;
    if (next_band)
        ahead_need(corner_unit(b + 2));
    band_values& out = band(b);
    out.detailed = 0;
    if (job.boxes == 0)
        return;
    box_states(b, out.uniform, out.fill);
    // The detailed blocks, and the boxes whose columns the band's bottom row
    // needs: the same and the next band's detailed ones. Listed without a
    // branch a box: which boxes are detailed follows no pattern.
    std::array<std::int16_t, slots> detailed;  // written before it is read
    std::array<std::int16_t, slots> below;
    int detailed_count = 0;
    for (int i = 0; i < job.boxes; ++i) {
        detailed[static_cast<std::size_t>(detailed_count)] = static_cast<std::int16_t>(i);
        detailed_count += out.uniform[static_cast<std::size_t>(i)] ? 0 : 1;
    }
    out.detailed = detailed_count;
    int below_count = detailed_count;
    if (next_band) {
        std::array<bool, slots> next_uniform;  // written before it is read
        std::array<std::int16_t, slots> next_fill;
        box_states(b + 1, next_uniform, next_fill);
        below_count = 0;
        for (int i = 0; i < job.boxes; ++i) {
            const auto bi = static_cast<std::size_t>(i);
            below[static_cast<std::size_t>(below_count)] = static_cast<std::int16_t>(i);
            below_count += out.uniform[bi] && next_uniform[bi] ? 0 : 1;
        }
    }
    const std::array<std::int16_t, slots>& below_boxes = next_band ? below : detailed;
    // Scratch lists, written before they are read: not cleared first.
    std::array<std::int16_t, grid_width> columns, below_columns;
    std::array<int, slots> at;
    const int length = list_columns(detailed, detailed_count, columns, at);
    // The bottom row is corner row b + 1: its corners are known.
    const int below_length = list_inner_columns(below_boxes, below_count, below_columns);
    if (below_length == 0)
        return;

    // One batch: the band's top row (the first band only; the others take
    // the band above's bottom row), its four inner rows, its bottom row.
    const auto top = static_cast<std::int16_t>(job.min_row + 5 * b);
    pixel_list pixels;  // written before it is read
    if (b == 0)
        list_row(pixels, top, columns, length);
    const int inner_start = pixels.count;
    for (int r = 1; r <= inner_rows; ++r)
        list_row(pixels, static_cast<std::int16_t>(top + r), columns, length);
    const int bottom_start = pixels.count;
    list_row(pixels, static_cast<std::int16_t>(top + block_side - 1), below_columns, below_length);
    point_batch(pixels.cols.data(), pixels.rows.data(), pixels.count, job.top_x, job.top_y,
                job.bot_x, job.bot_y, pixels.results.data());

    // Back in their places: the top and bottom rows by column, the inner
    // rows block by block in box order.
    if (b == 0)
        place_row(pixels.results.data(), first_row.data(), columns, length);
    place_row(pixels.results.data() + bottom_start, out.bottom.data(), below_columns, below_length);
    const auto& corners = corner_row(b + 1);
    for (int k = 0; k < below_count; ++k) {
        const auto bi = static_cast<std::size_t>(below_boxes[static_cast<std::size_t>(k)]);
        const int first = job.cols[bi] - job.cols[0];
        out.bottom[static_cast<std::size_t>(first)] =
            static_cast<std::uint8_t>(corners[static_cast<std::size_t>(job.left_at[bi])]);
        out.bottom[static_cast<std::size_t>(first + block_side - 1)] =
            static_cast<std::uint8_t>(corners[static_cast<std::size_t>(job.right_at[bi])]);
    }
    std::uint8_t* inner = out.inner.data();
    for (int k = 0; k < detailed_count; ++k) {
        const std::int16_t* from =
            pixels.results.data() + inner_start + at[static_cast<std::size_t>(k)];
        for (int r = 0; r < inner_rows; ++r) {
            for (int c = 0; c < block_side; ++c)
                inner[r * block_side + c] = static_cast<std::uint8_t>(from[r * length + c]);
        }
        inner += inner_bytes;
    }
}

// Band b's kit calls, from band b - 1's bottom row and its own values. Of
// its blocks' polls, one a row, the first `passed` were made already and
// found nothing; when `stopped` the one after them found a key, so the
// block it belongs to is left there. Every other row is polled as drawn.
void draw_band(int b, int passed, bool stopped)
{
    const auto top = static_cast<std::int16_t>(job.min_row + 5 * b);
    const auto bottom = static_cast<std::int16_t>(top + 5);
    const band_values& values = band(b);
    const std::uint8_t* above = b == 0 ? first_row.data() : band(b - 1).bottom.data();
    const std::uint8_t* inner = values.inner.data();
    int polls_before = 0;  // the band's block polls before this block's
    for (int i = 0; i < job.boxes; ++i) {
        const auto bi = static_cast<std::size_t>(i);
        const std::int16_t col = job.cols[bi];
        if (values.uniform[bi]) {
            grv_set_color(values.fill[bi]);
            grv_move_to(col, top);
            grv_rect_fill(static_cast<std::int16_t>(col + 5), bottom);
            continue;
        }
        // A key that arrives now leaves the rest of the band's detailed
        // blocks as they were, and the next band's poll stops the renderer.
        const int at = col - job.cols[0];
        const std::uint8_t* last = values.bottom.data() + at;
        const int known = std::clamp(passed - polls_before, 0, block_side);
        draw_block_rows(col, top, above + at, inner, last, 0, known, false);
        if (known < block_side && !(stopped && polls_before + known == passed))
            draw_block_rows(col, top, above + at, inner, last, known, block_side, true);
        inner += inner_bytes;
        polls_before += block_side;
    }
}

// A band's calls are filed only when it is at least filing_backlog bands
// ahead of the band being drawn: the drawing thread is then behind the
// workers, and the calls are better made by threads with time to spare.
// Filing costs a worker about what the calls cost the drawing thread, so
// when the drawing thread keeps up with the workers it makes them itself.
constexpr int filing_backlog = 8;
static_assert(filing_backlog < ahead_window / 2);
grv_own_line<int> band_drawn{0};  // read by every worker, written a band

// Band b's kit calls, filed in its group when it is far enough ahead.
void file_band(int b)
{
    band_values& values = band(b);
    values.filed =
        box_files_every_band || b - band_drawn.load(std::memory_order_relaxed) >= filing_backlog;
    if (!values.filed)
        return;
    grv_group_open(b);
    draw_band(b, block_side * values.detailed, false);
    grv_group_close();
}

// With helpers, a band's calls are filed once its own values and the band
// above's bottom row are evaluated, by whichever thread finishes the second
// of the two: no thread waits for another. Each marks the band as it
// finishes; the mark it finds says whether it is the second.
[[nodiscard]] bool second_of_two(int b)
{
    auto& mark = band_marks[static_cast<std::size_t>(b % stored_bands)];
    return mark.exchange(band_tag(b), std::memory_order_acq_rel) == band_tag(b);
}

void evaluate_band(int b)
{
    evaluate_band_values(b);
    if (!job.grouped)
        return;
    if (b == 0 || second_of_two(b))
        file_band(b);
    if (b + 1 < job.bands && second_of_two(b + 1))
        file_band(b + 1);
}

void evaluate_unit(int unit)
{
    // As corner_unit and band_unit number them: the first corner rows, then
    // bands and corner rows by turns, then the bands after the last row.
    if (unit <= corners_ahead && unit <= job.bands) {
        evaluate_corner_row(unit);
    } else if (job.bands >= corners_ahead && unit <= 2 * job.bands - corners_ahead + 1) {
        const int turn = unit - corners_ahead - 1;
        if (turn % 2 == 0)
            evaluate_band(turn / 2);
        else
            evaluate_corner_row(corners_ahead + (turn + 1) / 2);
    } else {
        evaluate_band(unit - job.bands - 1);
    }
}

}  // namespace

std::int16_t box_gen_mand(double top_x, double top_y, double bot_x, double bot_y,
                          std::int16_t min_col, std::int16_t max_col, std::int16_t min_row,
                          std::int16_t max_row)
{
    // The bands: rows min_row .. min_row + 5, then 5 rows further each, as
    // long as a band's bottom row is in the region.
    const int band_count = max_row - min_row >= 5 ? (max_row - min_row) / 5 : 0;
    if (band_count == 0)
        return renderer_done("box_gen_mand", top_x, top_y, bot_x, bot_y, 1);

    job.top_x = top_x;
    job.top_y = top_y;
    job.bot_x = bot_x;
    job.bot_y = bot_y;
    job.min_col = min_col;
    job.min_row = min_row;
    job.bands = band_count;
    job.grouped = thread_count() > 1;
    ++job.number;
    job.boxes = box_columns(min_col, max_col, job.cols);
    // The highest slot read: the right corners of the band's last box.
    job.h = -1;
    if (job.boxes > 0)
        job.h = (job.cols[static_cast<std::size_t>(job.boxes - 1)] - min_col) / 5 + 1;
    job.corner_count = 0;
    for (int b = 0; b < job.boxes; ++b) {
        const auto bi = static_cast<std::size_t>(b);
        if (b == 0 || job.cols[bi] != job.cols[bi - 1] + 5) {
            job.corner_cols[static_cast<std::size_t>(job.corner_count)] = job.cols[bi];
            job.left_at[bi] = job.corner_count++;
        } else {
            job.left_at[bi] = job.right_at[bi - 1];
        }
        job.corner_cols[static_cast<std::size_t>(job.corner_count)] =
            static_cast<std::int16_t>(job.cols[bi] + 5);
        job.right_at[bi] = job.corner_count++;
    }
    // The top corners: band 0 reads its top row slot by slot; a later band
    // reads the slots as the band before it left them, box by box (the moved
    // box at the right edge shares its slots with the box before it and
    // overwrites their values).
    std::array<int, slots> slot_holds{};
    for (int i = 0; i < job.boxes; ++i) {
        const auto bi = static_cast<std::size_t>(i);
        const auto j = static_cast<std::size_t>((job.cols[bi] - min_col) / 5);
        slot_holds[j] = job.left_at[bi];
        slot_holds[j + 1] = job.right_at[bi];
    }
    for (int i = 0; i < job.boxes; ++i) {
        const auto bi = static_cast<std::size_t>(i);
        const int j = (job.cols[bi] - min_col) / 5;
        job.first_left_at[bi] = j;
        job.first_right_at[bi] = j + 1;
        job.later_left_at[bi] = slot_holds[static_cast<std::size_t>(j)];
        job.later_right_at[bi] = slot_holds[static_cast<std::size_t>(j) + 1];
    }
    if (job.grouped) {
        grv_groups_start();
        band_drawn.store(0, std::memory_order_relaxed);
    }
    ahead_start(unit_count(), evaluate_unit);

    for (int b = 0; b < band_count; ++b) {
        if (kbd_key_waiting()) {
            ahead_stop();
            return renderer_done("box_gen_mand", top_x, top_y, bot_x, bot_y, 0);
        }
        if (job.grouped)
            band_drawn.store(b, std::memory_order_relaxed);
        ahead_wait(band_unit(b));
        if (!job.grouped || !band(b).filed) {
            draw_band(b, 0, false);
            continue;
        }
        // The band's polls, one before each row of each detailed block, as
        // its drawing makes them; its calls wait in its group.
        const int polls = block_side * band(b).detailed;
        int passed = 0;
        while (passed < polls && !kbd_key_waiting())
            ++passed;
        if (passed == polls) {
            grv_group_draw(b);
        } else {
            grv_group_pass(b);
            draw_band(b, passed, true);
        }
    }
    ahead_stop();
    return renderer_done("box_gen_mand", top_x, top_y, bot_x, bot_y, 1);
}

// The palettes [ and ] step through: the start palette, the installed
// .rgb files, then the current folder's palette files, each in name order,
// whatever order the folders were read in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palette_list.h"

namespace {

// Entries past count are not in use, and each name is read up to its NUL.
std::vector<std::string> names(const palette_list& list)
{
    std::vector<std::string> found;
    for (int i = 0; i < list.count; ++i)
        found.emplace_back(list.entries[static_cast<std::size_t>(i)].name.data());
    return found;
}

TEST(palette_list, orders_start_installed_then_folder_by_name)
{
    static palette_list list;
    // The start palette takes entry 0 and keeps it through the sort, ahead of fire.rgb although
    // its name comes later in the alphabet.
    palette_list_start(list, "velmo.rgb");
    struct offer {
        palette_origin origin;
        std::string name;
        bool taken;
    };
    // Installed and folder names come mixed and out of order, so the sorted result below cannot
    // come from the order of offering. Autumn.GPL shows that an ending in capitals counts too.
    const offer offers[] = {
        {palette_origin::folder, "zebra.map", true},
        {palette_origin::installed, "ice.rgb", true},
        {palette_origin::installed, "ice.txt", false},  // the same palette as text
        {palette_origin::folder, "Autumn.GPL", true},
        {palette_origin::folder, "velmo.rgb", false},  // the start palette itself
        {palette_origin::folder, "notes.txt", false},
        {palette_origin::folder, ".hidden.map", false},
        {palette_origin::folder, "photo.png", false},
        {palette_origin::installed, "fire.rgb", true},
        {palette_origin::folder, "blues.pal", true},
        {palette_origin::folder, "web.act", true},
        {palette_origin::folder, "sub/x.map", false},
        {palette_origin::folder, std::string(300, 'a') + ".map", false},
        {palette_origin::start, "other.rgb", false},
    };
    // A failure message shows only 20 characters of the name, as one of them is 304 long.
    for (const offer& o : offers)
        EXPECT_EQ(palette_list_offer(list, o.origin, o.name), o.taken) << o.name.substr(0, 20);
    palette_list_sort(list);
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"velmo.rgb", "fire.rgb", "ice.rgb", "Autumn.GPL",
                                        "blues.pal", "web.act", "zebra.map"}));
    // Entries 1 and 2 are installed and 3 to 6 from the folder, so these two are the first of each
    // group.
    EXPECT_EQ(list.entries[1].origin, palette_origin::installed);
    EXPECT_EQ(list.entries[3].origin, palette_origin::folder);
    EXPECT_EQ(list.current, 0);
}

TEST(palette_list, steps_round_from_either_end)
{
    static palette_list list;
    palette_list_start(list, "start.map");
    EXPECT_EQ(palette_list_step(list, 1), 0) << "a list of one stays";
    EXPECT_EQ(palette_list_step(list, -1), 0);
    ASSERT_TRUE(palette_list_offer(list, palette_origin::folder, "a.map"));
    ASSERT_TRUE(palette_list_offer(list, palette_origin::folder, "b.map"));
    palette_list_sort(list);
    // With three entries, the step past index 2 comes round to 0. The list keeps its place between
    // calls: this run ends at 1, so the run back begins with 0 and then wraps to 2.
    const int forth[] = {1, 2, 0, 1};
    for (const int expected : forth)
        EXPECT_EQ(palette_list_step(list, 1), expected);
    const int back[] = {0, 2, 1, 0};
    for (const int expected : back)
        EXPECT_EQ(palette_list_step(list, -1), expected);
}

TEST(palette_list, takes_no_more_than_it_holds)
{
    static palette_list list;
    palette_list_start(list, "start.map");
    int taken = 0;
    // The names all differ, so none is refused as a repeat. The start palette already holds one
    // place, which leaves room for one less than palette_list_most, and 11 offers are refused.
    for (int i = 0; i < palette_list_most + 10; ++i)
        taken += palette_list_offer(list, palette_origin::folder, std::to_string(i) + ".map");
    EXPECT_EQ(taken, palette_list_most - 1);
    EXPECT_EQ(list.count, palette_list_most);
}

}  // namespace

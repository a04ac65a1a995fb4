// Shared by the tests of the history, the proportions and the start
// options: velmo run headless with a key script, ending on its snapshot,
// and the view that snapshot's chunk carries.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "explorer_support.h"

namespace places_support {

using namespace explorer_support;

// The view of a snapshot's "velmo view" chunk, read from its exact words.
struct chunk_view {
    int style = -1;
    int iterations = 256;  // the chunk's limit; without its line, 256
    double top_x = 0.0, top_y = 0.0, bot_x = 0.0, bot_y = 0.0;
};

inline chunk_view view_of(const bytes& png)
{
    chunk_view v;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(png[at + std::size_t(i)]);
        if (png.compare(at + 4, 4, "tEXt") == 0) {
            const std::string body = png.substr(at + 8, length);
            std::istringstream lines(body.substr(body.find('\0') + 1));
            std::string name, exact, decimal;
            while (lines >> name) {
                if (name == "mode") {
                    lines >> exact;
                } else if (name == "style") {
                    lines >> v.style;
                } else if (name == "iterations") {
                    lines >> v.iterations;
                } else {
                    lines >> exact >> decimal;
                    const double value = std::strtod(exact.c_str(), nullptr);
                    if (name == "top_x")
                        v.top_x = value;
                    else if (name == "top_y")
                        v.top_y = value;
                    else if (name == "bot_x")
                        v.bot_x = value;
                    else if (name == "bot_y")
                        v.bot_y = value;
                }
            }
            return v;
        }
        at += 12 + length;
    }
    ADD_FAILURE() << "no velmo view chunk";
    return v;
}

inline std::string repeat(const std::string& keys, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += keys;
    return out;
}

// A scratch folder with the default palette, where velmo runs headless.
class places_test : public ::testing::Test {
protected:
    scratch folder;
    void SetUp() override
    {
        std::ifstream in(VELMO_PALETTE, std::ios::binary);
        folder.put("velmo.rgb", bytes(std::istreambuf_iterator<char>(in), {}));
    }
    // velmo ARGS with `keys` and then "q": the snapshot's bytes.
    bytes session(const std::vector<std::string>& args, const std::string& keys)
    {
        return snapshot_after(folder, args, keys + "q");
    }
};

}  // namespace places_support

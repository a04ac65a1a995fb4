// The mouse's moves, played out on a copy of the box with the loop's own
// guards, so that no move the loop would refuse is typed.
#include "mouse.h"

int moves_toward(const explorer_state& s, int x, int y, std::uint8_t* keys, int capacity)
{
    // The centre of the box's region, columns b_x..b_x + scale.
    const int dx = x - (s.b_x + s.scale / 2);
    const int dy = y - (s.b_y + s.scale / 2);
    // The nearest whole number of 5-pixel moves.
    auto moves = [](int d) { return d >= 0 ? (d + 2) / 5 : -((-d + 2) / 5); };
    int count = 0;
    explorer_state box = s;
    auto push = [&](std::uint8_t key) {
        if (count < capacity)
            keys[count++] = key;
        box_move(box, key);
    };
    for (int n = moves(dx); n > 0 && box_may_move(box, '6'); --n)
        push('6');
    for (int n = moves(dx); n < 0 && box_may_move(box, '4'); ++n)
        push('4');
    for (int n = moves(dy); n > 0 && box_may_move(box, '2'); --n)
        push('2');
    for (int n = moves(dy); n < 0 && box_may_move(box, '8'); ++n)
        push('8');
    return count;
}

/*
 * Expands the sines of one quarter turn into the whole-turn table that turnSine reads, all at
 * compile time. turnTable finds each point's sine and cosine by symmetry, then scales them into
 * the coefficients of the series around that point. Static checks pin the sines at the four
 * quarter turns.
 */
#include "texture/mapping/turn_sine.h"

#include <cstddef>

namespace {

using namespace turn_sine_detail;

// sin(2 pi j / 1024) * 2^62, rounded, for j from 0 to 256.
constexpr std::int64_t kQuarterTurn[] = {
#include "texture/mapping/quarter_turn_sines.inc"
};
static_assert(sizeof kQuarterTurn / sizeof kQuarterTurn[0] == 257, "a quarter turn and its end");

// 2 pi * 2^54, 2 pi^2 * 2^44 and (4/3) pi^3 * 2^34, rounded.
constexpr std::int64_t kFirstOrder = 0x1921FB54442D184;
constexpr std::int64_t kSecondOrder = 0x13BD3CC9BE45E;
constexpr std::int64_t kThirdOrder = 0xA55DE7312E;

constexpr TurnTable turnTable() {
    TurnTable table{};
    for (std::size_t i = 0; i < kPoints; ++i) {
        // sin and cos at a quarter turn times (i >> 8), plus j steps.
        const std::size_t j = i & 255u;
        const std::int64_t s = kQuarterTurn[j], c = kQuarterTurn[256 - j];
        std::int64_t sine = 0, cosine = 0;
        // Each further quarter turns (sine, cosine) into (cosine, -sine). For i = 300, j is 44 in
        // quarter 1, so the sine is entry 212 and the cosine is minus entry 44.
        switch (i >> 8) {
            case 0:
                sine = s, cosine = c;
                break;
            case 1:
                sine = c, cosine = -s;
                break;
            case 2:
                sine = -s, cosine = -c;
                break;
            default:
                sine = -c, cosine = s;
                break;
        }
        // Keeping the upper word divides by 2^64, so 2^62 times 2^54 leaves the first-order term
        // at 2^52.
        table.points[i] =
            TurnPoint{sine, productHigh(cosine, kFirstOrder), productHigh(sine, kSecondOrder),
                      productHigh(cosine, kThirdOrder)};
    }
    return table;
}

}  // namespace

constexpr turn_sine_detail::TurnTable turn_sine_detail::kTurnTable = turnTable();

namespace {

static_assert(kTurnTable.points[0].sine == 0 &&
                  kTurnTable.points[256].sine == std::int64_t{1} << 62 &&
                  kTurnTable.points[512].sine == 0 &&
                  kTurnTable.points[768].sine == -(std::int64_t{1} << 62),
              "the table's quarter turns");

}  // namespace

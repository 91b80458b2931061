// The flat position tables against a plain std::set and std::map, at the
// corners of the index arithmetic: order -1 and 255, rows 0 and 255, and
// positions outside, which are never kept.
#include "platform/host/position_marks.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

using Position = std::pair<int, int>;

// Inside the tables, each corner and its neighbours; then outside.
const Position inside[] = {{-1, 0}, {-1, 1}, {-1, 255}, {0, 0}, {0, 255}, {1, 0}, {254, 255}, {255, 0}, {255, 255}};
const Position outside[] = {{-2, 0}, {256, 0}, {0, 256}, {-32768, 5}, {300, 300}};

TEST(PositionMarks, SetKeepsEachPositionApartUntilCleared) {
    host::PositionSet set;
    std::set<Position> model;
    for (int round = 0; round < 2; ++round)
        for (Position p : inside) EXPECT_EQ(set.insert(p.first, p.second), model.insert(p).second) << p.first << "," << p.second;
    for (Position p : outside) {
        EXPECT_TRUE(set.insert(p.first, p.second));
        EXPECT_TRUE(set.insert(p.first, p.second)) << "kept " << p.first << "," << p.second;
    }
    set.clear();
    for (Position p : inside) EXPECT_TRUE(set.insert(p.first, p.second));
}

TEST(PositionMarks, FirstFramesKeepTheFirstOfEachRowAndOfEachOrder) {
    host::FirstFrames frames;
    std::map<Position, uint64_t> rows;
    std::map<int, uint64_t> orders;
    uint64_t frame = 100;
    for (int round = 0; round < 2; ++round)
        for (Position p : inside) {
            frames.note(p.first, p.second, frame);
            rows.try_emplace(p, frame);
            orders.try_emplace(p.first, frame);
            frame += 7;
        }
    for (Position p : outside) frames.note(p.first, p.second, 1);

    for (Position p : inside) {
        EXPECT_EQ(frames.find(p.first, p.second), rows.at(p)) << p.first << "," << p.second;
        EXPECT_EQ(frames.find(p.first, -1), orders.at(p.first)) << p.first;
    }
    EXPECT_EQ(frames.find(0, 1), std::nullopt);  // its order noted, the row not
    EXPECT_EQ(frames.find(2, -1), std::nullopt);
    for (Position p : outside) EXPECT_EQ(frames.find(p.first, p.second), std::nullopt) << p.first << "," << p.second;
}

}  // namespace

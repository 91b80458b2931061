// Real modules played in virtual time: each plays its whole song, and at
// every row read the song position is where the order list and the row's
// flow commands put it.
#include <gtest/gtest.h>

#include <set>

#include "player/player.h"
#include "player/player_data.h"
#include "support/loader_harness.h"
#include "support/real_modules.h"

namespace {

// Where the song goes, modelled independently of the sequencer: the order
// scan, then the flow commands of a row in their pass order.
struct Position {
    int order;
    int row;
    bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << "order " << p.order << " row " << p.row;
}

int nextPatternEntry(int order) {
    const PlayerData& d = playerData;
    for (int turns = 0;;) {
        ++order;
        uint8_t entry = order < orderSlots ? d.orderList[order] : 0xFF;
        if (entry < 0xFE) return order;
        if (entry == 0xFF) {
            if (++turns == 2) return -1;
            order = -1;
        }
    }
}

struct Flow {
    uint8_t channel, command, info;
};

Position nextRead(Position at, const std::vector<Flow>& flow) {
    for (const Flow& f : flow) {  // channels 31 down to 0
        if (f.command == 2 && f.info < playerData.orderCount) {
            at = {f.info - 1, 63};
        } else if (f.command == 3) {
            at = {nextPatternEntry(at.order), (f.info - 1) & 0xFF};
        }
    }
    if (at.row == 63) return {nextPatternEntry(at.order), 0};
    return {at.order, (at.row + 1) & 0xFF};
}

std::vector<Flow> flowCommands() {
    std::vector<Flow> flow;
    for (int ch = channelCount - 1; ch >= 0; --ch)
        if (playerData.channelMap[ch] != 0xFF &&
            (playerData.command[ch] == 2 || playerData.command[ch] == 3))
            flow.push_back({uint8_t(ch), playerData.command[ch], playerData.info[ch]});
    return flow;
}

class RealModule : public ::testing::TestWithParam<std::filesystem::path> {};

TEST(RealModules, AreAvailable) {
    if (test::realModules().empty()) GTEST_SKIP() << "the Debian packages could not be fetched";
    SUCCEED();
}

// Plays until a pattern starts at a position where one started before (the
// song has come round), or 20 minutes of music.
TEST_P(RealModule, PlaysItsWholeSongAlongTheOrderList) {
    test::freshPlayer();
    test::runLoad(GetParam());
    playerStart();
    auto& m = host::Machine::instance();
    const PlayerData& d = playerData;
    std::set<std::pair<int, int>> starts;
    Position expected{-1, 63};
    std::vector<Flow> flow;
    int rowsRead = 0;
    const uint64_t limit = uint64_t(20 * 60) * 800 * 255 / 125 + 100000;  // interrupts
    for (uint64_t n = 0; n < limit && !d.songEnded; ++n) {
        bool readDue = d.subTick == 1 && d.tickCounter == 1;
        m.timeline().runInterrupts(1);
        if (!readDue || d.songEnded) continue;
        ++rowsRead;
        Position now{d.orderPos, d.row};
        expected = nextRead(expected, flow);
        ASSERT_EQ(now, expected) << "after " << rowsRead << " rows";
        flow = flowCommands();
        // The row's commands are read now and act on the next interrupt.
        if (now.row == 0 || !flow.empty() || rowsRead == 1) {
            if (!starts.insert({now.order, now.row}).second && now.row == 0) break;
        }
    }
    EXPECT_GT(rowsRead, 63);
    EXPECT_FALSE(d.songEnded);
    playerStop();
}

INSTANTIATE_TEST_SUITE_P(Debian, RealModule, ::testing::ValuesIn(test::realModules()),
                         [](const auto& info) {
                             std::string name = info.param.stem().string();
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name + "_" + std::to_string(info.index);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealModule);

}  // namespace

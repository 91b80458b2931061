// Real modules played in virtual time: each plays its whole song, and at
// every row read the song position is where the module's order list, read
// from the file, and the row's flow commands put it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "player/player.h"
#include "player/player_data.h"
#include "sequencer/command_list.h"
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

// The order list as the file stores it at 0x60, its count at 0x20. The
// player keeps 256 entries; those past the count hold what its data area
// held, zero after the machine's reset.
std::vector<uint8_t> orderListOf(const std::filesystem::path& module) {
    std::ifstream in(module, std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::size_t count = file.size() >= 0x22 ? std::size_t(file[0x20] | file[0x21] << 8) : 0;
    std::vector<uint8_t> list(orderSlots, 0);
    for (std::size_t i = 0; i < count && i < list.size() && 0x60 + i < file.size(); ++i) list[i] = file[0x60 + i];
    return list;
}

// The order list's next pattern entry after `order`: entries below 0xFE
// name patterns, 0xFE is a marker to pass over, and 0xFF ends the list, as
// its last entry does; past its end the song goes on from its head. A list
// with no pattern between its head and its first end has nothing to play
// (-1).
int nextPatternEntry(const std::vector<uint8_t>& list, int order) {
    auto endFrom = [&](int from) {
        int at = from;
        while (at < int(list.size()) && list[std::size_t(at)] != 0xFF) ++at;
        return at;
    };
    auto patternIn = [&](int from, int to) {
        for (int at = from; at < to; ++at)
            if (list[std::size_t(at)] < 0xFE) return at;
        return -1;
    };
    int beforeTheEnd = patternIn(order + 1, endFrom(order + 1));
    return beforeTheEnd >= 0 ? beforeTheEnd : patternIn(0, endFrom(0));
}

struct Flow {
    uint8_t channel, command, info;
};

Position nextRead(const std::vector<uint8_t>& list, Position at, const std::vector<Flow>& flow) {
    for (const Flow& f : flow) {  // channels 31 down to 0
        if (f.command == commandPositionJump && f.info < playerData.orderCount) {
            at = {f.info - 1, 63};
        } else if (f.command == commandPatternBreak) {
            at = {nextPatternEntry(list, at.order), (f.info - 1) & 0xFF};
        }
    }
    if (at.row == 63) return {nextPatternEntry(list, at.order), 0};
    return {at.order, (at.row + 1) & 0xFF};
}

std::vector<Flow> flowCommands() {
    std::vector<Flow> flow;
    for (int ch = channelCount - 1; ch >= 0; --ch)
        if (playerData.channelMap[ch] != 0xFF &&
            (playerData.command[ch] == commandPositionJump || playerData.command[ch] == commandPatternBreak))
            flow.push_back({uint8_t(ch), playerData.command[ch], playerData.info[ch]});
    return flow;
}

class RealModule : public ::testing::TestWithParam<std::filesystem::path> {};

// Plays until a pattern starts at a position where one started before (the
// song has come round), or 20 minutes of music.
TEST_P(RealModule, PlaysItsWholeSongAlongTheOrderList) {
    host::Playback& song = test::freshPlayer();
    test::runLoad(GetParam());
    song.start();
    const std::vector<uint8_t> list = orderListOf(GetParam());
    const PlayerData& d = playerData;
    std::set<std::pair<int, int>> starts;
    Position expected{-1, 63};
    std::vector<Flow> flow;
    int rowsRead = 0;
    const uint64_t limit = uint64_t(20 * 60) * 800 * 255 / 125 + 100000;  // interrupts
    for (uint64_t n = 0; n < limit && !d.songEnded; ++n) {
        bool readDue = d.subTick == 1 && d.tickCounter == 1;
        song.advance(SIZE_MAX, nullptr);
        if (!readDue || d.songEnded) continue;
        ++rowsRead;
        Position now{d.orderPos, d.row};
        expected = nextRead(list, expected, flow);
        ASSERT_EQ(now, expected) << "after " << rowsRead << " rows";
        flow = flowCommands();
        // The row's commands are read now and act on the next interrupt.
        if (now.row == 0 || !flow.empty() || rowsRead == 1) {
            if (!starts.insert({now.order, now.row}).second && now.row == 0) break;
        }
    }
    EXPECT_GT(rowsRead, 63);
    EXPECT_FALSE(d.songEnded);
    song.stop(nullptr);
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

// The minimiser on random truth tables with free points: every cover holds
// the on-set, meets no off-point and keeps to the terms it has, or says it
// does not fit; and the logic read naming the output that does not fit.
#include <gtest/gtest.h>

#include <random>

#include "logic/logic_chip.h"
#include "logic/logic_eval.h"
#include "logic/logic_min.h"
#include "logic/logic_place.h"
#include "logic/logic_read.h"
#include "logic/logic_text.h"

namespace {

struct Check {
    bool on_covered = true, off_met = false;
};

Check check(const LogicTable& table, const LogicCover& cover) {
    Check c;
    for (int p = 0; p < 65536; ++p) {
        bool in = false;
        for (const LogicCube& cube : cover.cubes)
            in = in || cube.contains(static_cast<uint16_t>(p));
        if (table.on(static_cast<uint16_t>(p)) && !in) c.on_covered = false;
        if (table.off(static_cast<uint16_t>(p)) && in) c.off_met = true;
    }
    return c;
}

LogicCube random_cube(std::mt19937& random, int literals) {
    LogicCube cube;
    while (std::popcount(cube.mask) < literals)
        cube.mask |= static_cast<uint16_t>(1u << random() % 16);
    cube.value = static_cast<uint16_t>(random() & cube.mask);
    return cube;
}

// Sums of a few random products, seen at a share of the points: the rest
// are free. Such a sum fits the terms it was made of.
TEST(LogicMinimise, SumsOfFewProductsFitWithTheirFreePoints) {
    std::mt19937 random(7);
    const struct {
        int products, literals_min, literals_max, seen_percent;
    } cases[] = {{1, 2, 6, 100}, {3, 3, 8, 100}, {4, 4, 10, 60}, {6, 5, 12, 30}, {7, 3, 9, 100}};
    for (const auto& c : cases) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::to_string(c.products) + " products, round " + std::to_string(round));
            std::vector<LogicCube> made;
            for (int k = 0; k < c.products; ++k)
                made.push_back(random_cube(
                    random, c.literals_min + static_cast<int>(random() % static_cast<unsigned>(
                                                                             c.literals_max -
                                                                             c.literals_min + 1))));
            LogicTable table;
            for (int p = 0; p < 65536; ++p) {
                if (static_cast<int>(random() % 100) >= c.seen_percent) continue;
                bool in = false;
                for (const LogicCube& cube : made)
                    in = in || cube.contains(static_cast<uint16_t>(p));
                in ? table.set_on(static_cast<uint16_t>(p))
                   : table.set_off(static_cast<uint16_t>(p));
            }
            const LogicCover cover = logic_minimise(table, c.products);
            const Check r = check(table, cover);
            EXPECT_TRUE(r.on_covered);
            EXPECT_FALSE(r.off_met);
            EXPECT_TRUE(cover.fits) << cover.cubes.size() << " cubes";
            EXPECT_LE(static_cast<int>(cover.cubes.size()), c.products);
        }
    }
}

// Random points with no structure: a cover that is right, and "does not
// fit" whenever it needs more than the terms given.
TEST(LogicMinimise, RandomTablesAreCoveredOrSaidNotToFit) {
    std::mt19937 random(3);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        LogicTable table;
        const int points = 1 + static_cast<int>(random() % 400);
        for (int k = 0; k < points; ++k) {
            const auto p = static_cast<uint16_t>(random());
            random() % 3 ? table.set_off(p) : table.set_on(p);
        }
        const int terms = 1 + round % 8;
        const LogicCover cover = logic_minimise(table, terms);
        const Check r = check(table, cover);
        EXPECT_TRUE(r.on_covered);
        EXPECT_FALSE(r.off_met);
        EXPECT_EQ(cover.fits, static_cast<int>(cover.cubes.size()) <= terms);
    }
}

TEST(LogicMinimise, EdgesOfTheTable) {
    LogicTable none;
    EXPECT_TRUE(logic_minimise(none, 0).cubes.empty());
    LogicCube cube;
    EXPECT_FALSE(logic_one_cube(none, cube));

    // Every point on: the constant 1, no literal at all.
    LogicTable all;
    for (int p = 0; p < 65536; ++p) all.set_on(static_cast<uint16_t>(p));
    const LogicCover one = logic_minimise(all, 1);
    ASSERT_EQ(one.cubes.size(), 1u);
    EXPECT_EQ(one.cubes[0].mask, 0);

    // Two points the off-set parts: one cube cannot hold both.
    LogicTable split;
    split.set_on(0x0000);
    split.set_on(0x0003);
    split.set_off(0x0001);
    split.set_off(0x0002);
    EXPECT_FALSE(logic_one_cube(split, cube));
    const LogicCover two = logic_minimise(split, 1);
    EXPECT_FALSE(two.fits);
    EXPECT_EQ(two.cubes.size(), 2u);
    split.set_on(0x0001); // now 0 and 1 agree on all but column 0, and the cube would meet 2
    EXPECT_FALSE(logic_one_cube(split, cube));
    LogicTable pair;
    pair.set_on(0x0010);
    pair.set_on(0x0011);
    pair.set_off(0x0000);
    ASSERT_TRUE(logic_one_cube(pair, cube));
    EXPECT_EQ(cube.mask, 0xFFFE);
    EXPECT_EQ(cube.value, 0x0010);
}

} // namespace

// A chip whose pin 19 is the parity of pins 2 to 5 needs eight products,
// one more than a 16L8 output has: the read names the output.
TEST(LogicReadFit, AnOutputThatDoesNotFitIsNamed) {
    const ReadSend parity = [](const ReadVector& v, uint32_t& levels) {
        int ones = 0;
        for (int pin = 2; pin <= 5; ++pin) ones += !(v.low >> pin & 1);
        levels = ~0u;
        if (ones % 2) levels &= ~(1u << 19);
        return 0;
    };
    const LogicRead read = logic_read(LogicDevice::pal16l8, parity, nullptr, 100);
    EXPECT_EQ(read.status, ReadStatus::no_fit);
    EXPECT_NE(read.error.find("pin 19 needs more than the 7 sum terms"), std::string::npos)
        << read.error;
    // Three of the four pins fit: four products.
    const ReadSend three = [](const ReadVector& v, uint32_t& levels) {
        int ones = 0;
        for (int pin = 2; pin <= 4; ++pin) ones += !(v.low >> pin & 1);
        levels = ~0u;
        if (ones % 2) levels &= ~(1u << 19);
        return 0;
    };
    const LogicRead fits = logic_read(LogicDevice::pal16l8, three, nullptr, 100);
    ASSERT_EQ(fits.status, ReadStatus::done) << fits.error;
    EXPECT_EQ(logic_read_replay(fits.planes, fits.observed), -1);
    EXPECT_EQ(fits.vectors.size(), 100u);
}

// Random 16L8 and 16R4 chips of a few short products each, read through the
// evaluator: the read is done, and the copy answers a fresh run of random
// vectors (I/O pins sensed, some driven low) as the chip does. (A 16R4 whose
// combinational pins enable each other may come out as not fitting.)
TEST(LogicReadFit, RandomChipsReadBackIntoCopiesThatAnswerAlike) {
    std::mt19937 random(5);
    int refused = 0;
    for (const LogicDevice device : {LogicDevice::pal16l8, LogicDevice::pal16r4}) {
        const LogicChip& chip = logic_chip(device);
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(std::string(chip.part) + " round " + std::to_string(round));
            LogicPlanes planes;
            planes.device = device;
            // Every fuse intact: every term never true.
            for (int t = 0; t < PAL_TERMS; ++t)
                planes.true_blown[t] = planes.complement_blown[t] = 0;
            auto product = [&](int t, int literals) {
                planes.true_blown[t] = planes.complement_blown[t] = 0xFFFF;
                for (int k = 0; k < literals; ++k) {
                    const int c = static_cast<int>(random() % 16);
                    // Dedicated inputs mostly, so the products can be met.
                    const int column = c < 12 ? c % 8 : c;
                    const auto bit = static_cast<uint16_t>(1u << column);
                    if (random() % 2)
                        planes.true_blown[t] = static_cast<uint16_t>(planes.true_blown[t] & ~bit);
                    else
                        planes.complement_blown[t] =
                            static_cast<uint16_t>(planes.complement_blown[t] & ~bit);
                }
            };
            for (int g = 0; g < LOGIC_OUTPUTS; ++g) {
                const LogicTerms terms = logic_output_terms(chip, g);
                if (terms.enable >= 0) product(terms.enable, static_cast<int>(random() % 2));
                const int used = static_cast<int>(random() % 3);
                for (int k = 0; k < used; ++k)
                    product(terms.first + k, 1 + static_cast<int>(random() % 3));
            }
            LogicState state;
            const ReadSend send = [&](const ReadVector& v, uint32_t& levels) {
                levels = logic_step(planes, state, v.flags, v.low);
                return 0;
            };
            const LogicRead read = logic_read(device, send, nullptr, 500);
            // A registered chip whose combinational pins feed each other's
            // enables may be refused, but only with the output named.
            if (chip.registered && read.status == ReadStatus::no_fit) {
                EXPECT_NE(read.error.find("pin "), std::string::npos) << read.error;
                ++refused;
                continue;
            }
            ASSERT_EQ(read.status, ReadStatus::done) << read.error << "\n"
                                                     << logic_format(logic_decode(planes));
            // A fresh run from power-up, the same vectors to both.
            LogicState a, b;
            bool first = true;
            for (int k = 0; k < 3000; ++k) {
                uint32_t low = 0;
                for (int pin = 1; pin <= 20; ++pin)
                    if (pin != 10 && pin != 20 && random() % 2) low |= 1u << pin;
                // The I/O pins driven only now and then, as a board would.
                for (int pin = 12; pin <= 19; ++pin)
                    if ((low >> pin & 1) && random() % 4) low &= ~(1u << pin);
                if (chip.registered) low |= 1u << 11; // /OE
                const uint8_t flags = first ? VECTOR_FIRST : 0;
                first = false;
                const uint32_t original = logic_step(planes, a, flags, low);
                const uint32_t copy = logic_step(read.planes, b, flags, low);
                const uint32_t sensed = 0xFFu << 12 & ~low;
                ASSERT_EQ(original & sensed, copy & sensed)
                    << "vector " << k << " low " << std::hex << low << "\n"
                    << logic_format(logic_decode(planes)) << "copy:\n"
                    << logic_format(logic_decode(read.planes));
            }
        }
    }
    EXPECT_LE(refused, 2);
}

// Hand-made designs for the PAL and FPLA devices: their equations turned into
// JEDEC fuses, programmed through the host's own PAL and FPLA transfers into
// the virtual programmer, and checked with vectors worked out from the
// equations.
#include <random>
#include <sstream>

#include "emu/logic_sim.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "ops/ops_fixture.h"
#include "ops/test_vectors.h"
#include "ui/popup.h"

namespace {

// ---- JEDEC fuse numbers, as the file formats number them ----

// The fuse-map column of each JEDEC column pair of a PAL term.
constexpr int PAL_JEDEC_COLUMNS[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

void pal_fuse(int n, bool blown) {
    uint8_t& cell = pal_cell(n / 32, PAL_JEDEC_COLUMNS[n % 32 / 2]);
    const auto bit = static_cast<uint8_t>(1 << (n & 1));
    cell = static_cast<uint8_t>(blown ? cell | bit : cell & ~bit);
}

void fpla_fuse(int n, bool blown) {
    if (n >= 1920) {
        fpla_polarity_cell(7 - (n - 1920)) = !blown;
        return;
    }
    const int t = n / 40, k = n % 40;
    if (k >= 32) {
        fpla_or_cell(t, 7 - (k - 32)) = !blown;
        return;
    }
    uint8_t& cell = fpla_and_cell(t, 15 - k / 2);
    const auto bit = static_cast<uint8_t>(1 << (n & 1));
    cell = static_cast<uint8_t>(blown ? cell | bit : cell & ~bit);
}

// ---- Designs ----

// The pin of each JEDEC column pair, after the data sheets' logic diagrams:
// in term t, fuse 32t + 2p joins pair p's true line, 32t + 2p + 1 its
// complement.
constexpr int PAL16L8_PAIRS[16] = {2, 1, 3, 18, 4, 17, 5, 16, 6, 15, 7, 14, 8, 13, 9, 11};
constexpr int PAL16RX_PAIRS[16] = {2, 19, 3, 18, 4, 17, 5, 16, 6, 15, 7, 14, 8, 13, 9, 12};

// Term k of the output at a pin: for a combinational output k = 0 is the
// output enable. Literals are pins, "/" for the complement; none at all makes
// the term always true. Terms not listed keep every fuse: always false.
struct PalTerm {
    int pin, k;
    const char* literals;
};

// An FPLA term: literals "I0 /I3", the outputs it drives "F0 F2".
struct FplaTerm {
    const char* literals;
    const char* outputs;
};

std::vector<std::string> tokens(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// The fuse list of a design, true for blown.
std::vector<bool> pal_fuses(int type, const std::vector<PalTerm>& terms) {
    const int* pairs = type == TYPE_1556HL8 ? PAL16L8_PAIRS : PAL16RX_PAIRS;
    std::vector<bool> blown(2048, false);
    for (const PalTerm& term : terms) {
        const int t = 8 * (19 - term.pin) + term.k;
        for (int f = 32 * t; f < 32 * t + 32; ++f) blown[f] = true;
        for (const std::string& lit : tokens(term.literals)) {
            const bool complement = lit[0] == '/';
            const int pin = std::stoi(lit.substr(complement));
            int p = 0;
            while (pairs[p] != pin) ++p;
            blown[32 * t + 2 * p + complement] = false;
        }
    }
    return blown;
}

std::vector<bool> fpla_fuses(const std::vector<FplaTerm>& terms, const char* active_low) {
    std::vector<bool> blown(1928, false);
    for (size_t t = 0; t < terms.size(); ++t) {
        const int base = 40 * static_cast<int>(t);
        for (int f = base; f < base + 40; ++f) blown[f] = true;
        for (const std::string& lit : tokens(terms[t].literals)) {
            const bool complement = lit[0] == '/';
            blown[base + 2 * std::stoi(lit.substr(complement + 1)) + complement] = false;
        }
        for (const std::string& out : tokens(terms[t].outputs))
            blown[base + 32 + std::stoi(out.substr(1))] = false;
    }
    for (const std::string& out : tokens(active_low)) blown[1920 + std::stoi(out.substr(1))] = true;
    return blown;
}

struct Design {
    const char* name;
    int type;
    std::vector<PalTerm> pal;
    std::vector<FplaTerm> fpla;
    const char* active_low; // FPLA outputs with the polarity link blown
    std::vector<std::string> vectors;
    // Fuses each of which, changed alone, fails a vector: the fuse, and the
    // vector (from 1) that catches it.
    std::vector<std::pair<int, int>> significant;
};

// Vector characters per pin 1-20 (1-28 for the FPLA), as in a JEDEC file. In
// the 16Rx vectors pin 1 is the clock and pin 11 /OE; registered pins show
// /Q, which is high from power-up until a clock loads them.
const Design designs[] = {
    {
        "pal16l8_gates_enable_feedback",
        TYPE_1556HL8,
        {
            {19, 0, ""},        // always enabled
            {19, 1, "2 3"},     // 19 = /(2*3 + /4)
            {19, 2, "/4"},      //
            {18, 0, "5"},       // enabled while 5 is high
            {18, 1, "/6 7"},    // 18 = /(/6*7)
            {17, 0, ""},        //
            {17, 1, "18 1 11"}, // 17 = /(18*1*11): pin 18 read back, driven or not
            {12, 0, ""},        //
            {12, 1, "8"},       // 12 = /(8 + 9)
            {12, 2, "9"},
        },
        {},
        "",
        {
            //  pin 1........10........20
            "111110100N1HXXXXHLLN", // 2*3: 19 low; 18 enabled low, so 17 high
            "110111110N1LXXXXLHHN", // 19 high; 18 high feeds 17 low; 8 pulls 12 low
            "100000001N1LXXXXL1LN", // /4: 19 low; 18 off, driven 1: 17 low
            "111000000N1HXXXXH0LN", // 18 off, driven 0: 17 high; 12 high
            "101100000N0HXXXXH1HN", // 11 low keeps 17 high
            "000111000N1HXXXXHHHN", // 1 low keeps 17 high though 18 is high
            "111000010N1LXXXXLHLN", // 18 off and floating reads high: 17 low
        },
        // 3 in 19's 2*3; 5 in 18's enable; 18 in 17's term
        {{32 + 2 * 2, 2}, {32 * 8 + 2 * 6, 4}, {32 * 17 + 2 * 3, 1}},
    },
    {
        "pal16r4_counter_and_gates",
        TYPE_1556HP4,
        {
            {17, 0, "3"},       // 17 := /3 * (2 XOR 17): 3 resets, 2 counts
            {17, 1, "2 17"},    //
            {17, 2, "/2 /17"},  //
            {16, 0, "3"},       // 16 := /3 * (16 XOR (2*17)): the carry
            {16, 1, "16 2 17"}, //
            {16, 2, "/16 /2"},  //
            {16, 3, "/16 /17"}, //
            {19, 0, ""},        //
            {19, 1, "16 17"},   // 19 = /(16*17), from the registers
            {13, 0, "4"},       // enabled while 4 is high
            {13, 1, "5"},       // 13 = /5
            {12, 0, ""},        //
            {12, 1, "13"},      // 12 = /13, read back from pin 13
        },
        {},
        "",
        {
            //  pin 1........10........20
            "C01100000N0LHHHLLXHN", // reset: 17, 16 low; 13 high, 12 low
            "C10110000N0HLHHLHXHN", // count: 17 high
            "C10000000N0L1HHHLXHN", // count: 17 low, the carry sets 16; 13 off, driven 1
            "C10000000N0H0HHHHXLN", // count: both high, 19 low; 13 driven 0
            "C10110000N1HLZZZZXHN", // /OE high: counts on inside, 19 sees both low
            "000110000N0HLHHLLXHN", // no clock: the registers show the count
            "U10100000N0LHHHLHXHN", // U clocks once
        },
        {{32 * 16 + 2 * 2, 2}, {32 + 2 * 7 + 1, 4}}, // 3 in 17's reset; /16 in 19's term
    },
    {
        "pal16r6_shift_register",
        TYPE_1556HP6,
        {
            {18, 0, "/2"},       // 18 := 2
            {17, 0, "/18"},      // 17 := 18
            {16, 0, "/17"},      // 16 := 17 * /3
            {16, 1, "3"},        //
            {13, 0, "18 17"},    // 13 := 18 XOR 17
            {13, 1, "/18 /17"},  //
            {19, 0, "/4"},       // enabled while 4 is low
            {19, 1, "18 17 16"}, // 19 = /(18*17*16)
            {12, 0, ""},         //
            {12, 1, "19"},       // 12 = /19, read back from pin 19
        },
        {},
        "",
        {
            //  pin 1........10........20
            "C10000000N0HLHHHHHLN", // 1 shifts in everywhere; 13 gets 1 XOR 1
            "C00000000N0LLHHHHLHN", //
            "C00100000N0HHHHHLL0N", // 19 off, driven 0: 12 high
            "C11100000N0LLHHLLH1N", // 3 clears 16; 19 driven 1: 12 low
            "C10000000N0LHHHLHHHN", //
            "C10000000N0HLHHHHHLN", // all three high: 19 low
        },
        {{32 * 16 + 2 * 3 + 1, 1}}, // /18 in 17's term
    },
    {
        "pal16r8_counter_and_pipe",
        TYPE_1556HP8,
        {
            {19, 0, "/2"},      // 19 := 2*3
            {19, 1, "/3"},      //
            {18, 0, "/19"},     // 18 := 19
            {17, 0, "17"},      // 17 := /17: toggles
            {16, 0, "17 16"},   // 16 := 17 XOR 16
            {16, 1, "/17 /16"}, //
        },
        {},
        "",
        {
            //  pin 1........10........20
            "000000000N0HHHHHHHHN", // power-up: every register pin high
            "C11000000N0HHHHLLHHN", //
            "C10000000N0HHHHLHHLN", //
            "C00000000N0HHHHHLLLN", //
            "C11000000N1ZZZZZZZZN", // /OE high: the registers clock all the same
            "011000000N0HHHHHHLHN", // ... and show it once enabled
            "C00000000N0HHHHLLHLN", //
        },
        {{32 * 16 + 2 * 5 + 1, 2}}, // /17 in 17's term: always false then
    },
    {
        "82s100_polarity_and_shared_term",
        TYPE_556RT1,
        {},
        {
            {"I0 I1", "F0 F2"}, // F0 = I0*I1; F2 = I0*I1 + I15
            {"I2", "F1"},       // F1 = /(I2 + /I3): polarity link blown
            {"/I3", "F1"},      //
            {"I15", "F2"},      //
            {"I8 /I9", "F7"},   // F7 = I8*/I9
        },
        "F1",
        {
            //  pin 1........10........20......28
            "000001011LLLLNLHHH000000000N", // F0, F1, F2 high
            "000001101HLLLNLHLL010000001N", // I15 alone drives F2; I8*/I9: F7
            "000000000LLLLNLLLL000000011N", // /I3 pulls F1 low
            "000000000HHHHNHHHH100000011N", // /CE high: every output off, pulled high
        },
        {{1921, 1}, {32 + 2, 1}}, // F1's polarity link; term 0's link to F2
    },
    {
        "pal16l8_latch_from_feedback",
        TYPE_1556HL8,
        {
            {18, 0, ""},       //
            {18, 1, "/2 /18"}, // 18 = 2 + 18*/3: 2 sets, 3 resets, else it holds
            {18, 2, "/2 3"},   //
        },
        {},
        "",
        {
            //  pin 1........10........20
            "010000000N0XXXXXXHXN", // set
            "000000000N0XXXXXXHXN", // holds high
            "001000000N0XXXXXXLXN", // reset
            "000000000N0XXXXXXLXN", // holds low
        },
        {{32 * 9 + 2 * 3 + 1, 2}}, // /18 in the hold term: it no longer holds
    },
};

// ---- Running vectors as the host sends them ----

struct Outcome {
    int failed = 0; // the first vector that failed, from 1; 0 when all passed
    std::string sent, answer;
};

// Stored characters become the characters sent, a clock pin's steps follow
// the first sending, and the answer must give back every character sent.
Outcome run_vectors(const std::vector<std::string>& vectors) {
    Outcome out;
    for (size_t v = 0; v < vectors.size(); ++v) {
        std::string sent = vectors[v], steps;
        int clock = -1;
        for (size_t k = 0; k < sent.size(); ++k) {
            const char c = sent[k];
            const char* step = c == 'C'   ? "10"
                               : c == 'K' ? "01"
                               : c == 'D' ? "0"
                               : c == 'U' ? "1"
                                          : "";
            if (*step) clock = static_cast<int>(k), steps = step;
            if (c == 'X' || c == 'C' || c == 'U') sent[k] = '0';
            if (c == 'Z' || c == 'F' || c == 'K' || c == 'D') sent[k] = '1';
        }
        const uint8_t flags =
            static_cast<uint8_t>((v == 0 ? 1 : 0) | (v + 1 == vectors.size() ? 2 : 0));
        const int n = static_cast<int>(sent.size());
        std::string answer(sent.size(), '?');
        EXPECT_EQ(link_test_vector(sent.data(), answer.data(), n, flags), 0);
        for (char s : steps) {
            sent[static_cast<size_t>(clock)] = s;
            EXPECT_EQ(link_test_vector(sent.data(), answer.data(), n, flags), 0);
        }
        if (answer != sent) {
            std::string ignored(sent.size(), '?');
            link_test_vector(sent.data(), ignored.data(), n, 2);
            return {static_cast<int>(v) + 1, sent, answer};
        }
    }
    return out;
}

class LogicSim : public ChipOpsTest {
protected:
    // A new chip of the design's type, programmed with the fuses through the
    // host's transfer.
    void program(const Design& d, const std::vector<bool>& blown) {
        use(d.type);
        vp.chips.erase(code());
        vprog_chip_of_type(vp, d.type);
        if (device_class(d.type) == DeviceClass::pal) {
            pal_clear_table();
            for (int n = 0; n < 2048; ++n) pal_fuse(n, blown[n]);
        } else {
            fpla_blank();
            for (int n = 0; n < 1928; ++n) fpla_fuse(n, blown[n]);
        }
        app.logic_map_ready = true;
        // The program operation without its closing tone, which takes wall time.
        PopupWindow* box = progress_box("     Programming PROM");
        ASSERT_EQ(chip_connect(0), 0);
        const bool pal = device_class(d.type) == DeviceClass::pal;
        ASSERT_EQ(pal ? pal_program(box) : fpla_program(box), 0);
        popup_close(box);
    }
    static std::vector<bool> fuses(const Design& d) {
        return device_class(d.type) == DeviceClass::pal ? pal_fuses(d.type, d.pal)
                                                        : fpla_fuses(d.fpla, d.active_low);
    }
};

std::string describe(const Outcome& o) {
    return "vector " + std::to_string(o.failed) + " sent " + o.sent + " answered " + o.answer;
}

TEST_F(LogicSim, EveryDesignPassesOnItsChip) {
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        vp.socket_type = d.type;
        program(d, fuses(d));
        Outcome o = run_vectors(d.vectors);
        EXPECT_EQ(o.failed, 0) << describe(o);
        // Straight again: the first vector powers the chip up afresh.
        o = run_vectors(d.vectors);
        EXPECT_EQ(o.failed, 0) << describe(o);
    }
}

// The host's own check (F4, -v), which turns the stored characters into
// what it sends: "  Ok  " on the programmed chip, and the failing vector with
// the sampled pins once a fuse is changed.
TEST_F(LogicSim, TheHostsCheckPassesAndNamesTheFailingVector) {
    for (const Design& d : designs) {
        for (bool changed : {false, true}) {
            SCOPED_TRACE(std::string(d.name) + (changed ? " changed" : ""));
            vp.socket_type = d.type;
            std::vector<bool> blown = fuses(d);
            const auto [fuse, vector] = d.significant.at(0);
            if (changed) blown[fuse] = !blown[fuse];
            program(d, blown);
            app.vector_pins = static_cast<uint8_t>(d.vectors[0].size());
            app.vector_count = static_cast<uint16_t>(d.vectors.size());
            for (size_t v = 0; v < d.vectors.size(); ++v)
                std::memcpy(vector_store(static_cast<int>(v) + 1), d.vectors[v].data(),
                            d.vectors[v].size());
            int r = 0;
            const std::string text = batch_run([&] { r = chip_test_vectors(); });
            char failed[16];
            std::snprintf(failed, sizeof failed, "V%04d sent", vector);
            EXPECT_EQ(r, changed ? 1 : 0) << text;
            EXPECT_EQ(text.find("  Ok  ") != std::string::npos, !changed) << text;
            EXPECT_EQ(text.find(failed) != std::string::npos, changed) << text;
        }
    }
}

TEST_F(LogicSim, TheFplaDesignRunsOnThe82S101Too) {
    Design d = designs[4];
    d.type = TYPE_556RT2;
    vp.socket_type = TYPE_556RT2;
    program(d, fuses(d));
    const Outcome o = run_vectors(d.vectors);
    EXPECT_EQ(o.failed, 0) << describe(o);
}

TEST_F(LogicSim, OneSignificantFuseChangedFailsAVector) {
    for (const Design& d : designs) {
        for (const auto& [fuse, vector] : d.significant) {
            SCOPED_TRACE(std::string(d.name) + " fuse " + std::to_string(fuse));
            vp.socket_type = d.type;
            std::vector<bool> blown = fuses(d);
            blown[fuse] = !blown[fuse];
            program(d, blown);
            const Outcome o = run_vectors(d.vectors);
            EXPECT_EQ(o.failed, vector) << describe(o);
        }
    }
}

// The four PAL types share one programmer code: only the socket knows which
// family is there, and a design of another family fails on it.
TEST_F(LogicSim, AChipOfAnotherPalFamilyFails) {
    const struct {
        int design;
        int socket; // -1: none named, which is a 16L8
    } cases[] = {
        {0, TYPE_1556HP8}, {3, -1}, {3, TYPE_1556HL8}, {1, TYPE_1556HP6}, {2, TYPE_1556HP4}};
    for (const auto& c : cases) {
        const Design& d = designs[c.design];
        SCOPED_TRACE(std::string(d.name) + " in a socket of " + std::to_string(c.socket));
        vp.socket_type = c.socket;
        program(d, fuses(d));
        EXPECT_NE(run_vectors(d.vectors).failed, 0);
    }
}

// A failing vector shows the level the chip really has at the pin.
TEST_F(LogicSim, TheAnswerCarriesTheSampledLevels) {
    const Design& d = designs[0];
    vp.socket_type = d.type;
    program(d, fuses(d));
    std::string wrong = d.vectors[0];
    wrong[18] = 'H'; // pin 19 is low there
    wrong[11] = 'L'; // pin 12 is high
    const Outcome o = run_vectors({wrong});
    EXPECT_EQ(o.failed, 1);
    EXPECT_EQ(o.answer, "111110100N1H0000HLLN"); // X goes out as 0
    // The log names the chip and what it answered (to the closing vector here).
    EXPECT_EQ(vp.log.back().note, "flags 2 on 1556hl8: 111110100N1H0000HLLN");
}

// Registers keep their state only while the chip stays powered.
TEST_F(LogicSim, PowerUpResetsTheRegisters) {
    const Design& d = designs[3]; // the 16R8
    vp.socket_type = d.type;
    program(d, fuses(d));
    // A clock loads 19, 17 and 16 low; without one they hold.
    EXPECT_EQ(run_vectors({"C00000000N0HHHHLLHLN", "000000000N0HHHHLLHLN"}).failed, 0);
    // A new run powers up: every register pin high again.
    EXPECT_EQ(run_vectors({"000000000N0HHHHHHHHN"}).failed, 0);
    // So does any other command between two vectors of one run.
    std::string answer(20, '?');
    ASSERT_EQ(link_test_vector("000000000N0HHHHHHHHN", answer.data(), 20, 1), 0);
    ASSERT_EQ(link_test_vector("100000000N0HHHHHHHHN", answer.data(), 20, 1), 0);
    EXPECT_EQ(answer, "100000000N0HHHHLLHLN");
    ASSERT_EQ(link_set_address(cur.size), 0);
    ASSERT_EQ(link_test_vector("000000000N0HHHHHHHHN", answer.data(), 20, 0), 0);
    EXPECT_EQ(answer, "000000000N0HHHHHHHHN");
}

TEST_F(LogicSim, OtherChipsEchoEveryPin) {
    use(TYPE_27256);
    ASSERT_EQ(link_select_type(TYPE_27256), 0);
    char answer[6] = {};
    ASSERT_EQ(link_test_vector("01HLNC", answer, 6, 3), 0);
    EXPECT_EQ(std::string(answer, 6), "01HLNC");
}

// Any planes and any characters: an answer always comes, a level at every pin
// sent as H or L and the character itself everywhere else.
TEST(LogicSimModel, AnyPlanesAndCharactersGiveAnAnswer) {
    std::mt19937 random(11);
    const char chars[] = "01HLNPXZC\x00\xff";
    for (int round = 0; round < 2000; ++round) {
        LogicPlanes planes;
        planes.device = static_cast<LogicDevice>(round % 6);
        for (int t = 0; t < LOGIC_TERMS_MAX; ++t) {
            // Mostly blown, so that terms come true and loops through the
            // feedback form.
            planes.true_blown[t] = static_cast<uint16_t>(random() | random());
            planes.complement_blown[t] = static_cast<uint16_t>(random() | random());
            planes.or_links[t] = static_cast<uint8_t>(random());
        }
        planes.polarity = static_cast<uint8_t>(random());
        LogicState state;
        for (int v = 0; v < 8; ++v) {
            const int n = static_cast<int>(random() % 43);
            char pins[42], answer[42];
            for (int k = 0; k < n; ++k) pins[k] = chars[random() % (sizeof chars - 1)];
            logic_apply(planes, state, static_cast<uint8_t>(random() % 4), pins, n, answer);
            for (int k = 0; k < n; ++k) {
                if (pins[k] == 'H' || pins[k] == 'L')
                    EXPECT_TRUE(answer[k] == 'H' || answer[k] == 'L');
                else
                    EXPECT_EQ(answer[k], pins[k]);
            }
        }
    }
}

// An output fed back into its own term never settles: the answer comes all
// the same.
TEST(LogicSimModel, ALoopThatNeverSettlesStillAnswers) {
    LogicPlanes planes;
    planes.device = LogicDevice::pal16l8;
    for (int t = 0; t < LOGIC_TERMS_MAX; ++t) planes.true_blown[t] = planes.complement_blown[t] = 0;
    planes.true_blown[8] = planes.complement_blown[8] = 0xFFFF; // pin 18 always enabled
    planes.complement_blown[9] = 0xFFFF;                        // 18 = /18
    planes.true_blown[9] = static_cast<uint16_t>(~(1u << 9));
    LogicState state;
    char answer[20];
    logic_apply(planes, state, 3, "000000000N0XXXXXXHXN", 20, answer);
    EXPECT_TRUE(answer[17] == 'H' || answer[17] == 'L');
}

} // namespace

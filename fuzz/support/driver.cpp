// Runs a fuzz target without libFuzzer: over the files named on the command
// line, or over a fixed-seed stream of random inputs (a smoke run for CI),
// in a private working directory as libFuzzer runs do (work_dir.h). With
// clang, build the targets with -fsanitize=fuzzer instead of this file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "work_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) != "--runs") {
        // Read where they were named, run where the files of the runs go.
        std::vector<std::vector<uint8_t>> inputs;
        for (int i = 1; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 1;
            }
            inputs.emplace_back(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
        }
        fuzz_enter_work_dir();
        for (const std::vector<uint8_t>& bytes : inputs)
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        return 0;
    }
    fuzz_enter_work_dir();
    long runs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2000;
    std::mt19937 rng(12345);
    // Mostly printable text with separators, sometimes raw bytes: both kinds of input matter.
    const std::string alphabet = "=-/:._ \t\r\n0123456789abcdefhlprstwxyzABCDEF*?";
    std::vector<uint8_t> input;
    for (long run = 0; run < runs; ++run) {
        size_t length = rng() % 300;
        bool text = rng() % 4 != 0;
        input.resize(length);
        for (uint8_t& b : input)
            b = text ? static_cast<uint8_t>(alphabet[rng() % alphabet.size()])
                     : static_cast<uint8_t>(rng());
        if (text && length && rng() % 8 == 0) input[rng() % length] = 0;
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%ld inputs\n", runs);
    return 0;
}

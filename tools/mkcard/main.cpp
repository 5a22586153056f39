// corvid-mkcard SCENARIO.json OUT.img: writes a card image as the recorder would.
#include "CardBuilder.h"
#include "Scenario.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    // Exit code 2 marks a wrong argument count; read, parse and build failures use 1 instead.
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvid-mkcard SCENARIO.json OUT.img\n");
        return 2;
    }
    // Binary mode passes the file's bytes to the parser without newline translation.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "corvid-mkcard: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // A falsy result means parsing failed, and error holds the message printed after the input
    // path.
    auto scenario = corvid::mkcard::ParseScenario(text.str(), error);
    if (!scenario) {
        std::fprintf(stderr, "corvid-mkcard: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // BuildCard reuses the same error string for its own failure message.
    if (!corvid::mkcard::BuildCard(*scenario, argv[2], error)) {
        std::fprintf(stderr, "corvid-mkcard: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

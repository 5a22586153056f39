// corvid: the command-line face of the viewer's core.
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvid info SOURCE [--json]\n");
        return 2;
    }
    std::fprintf(stderr, "corvid: unknown command '%s'\n", argv[1]);
    return 2;
}

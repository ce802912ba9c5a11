// tessaro-split: splits an AVI file without re-encoding, from the command line.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: tessaro-split --info SOURCE.avi");
        return 0;
    }
    std::fputs("usage: tessaro-split --info SOURCE.avi\n", stderr);
    return 2;
}

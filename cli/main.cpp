// lumiquad-cli: the sensor operations of the panel program on the command line.
#include <cstdio>
#include <cstring>

#include "cli/tool.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lumiquad-cli %s\n", LQ_VERSION);
        return 0;
    }
    return lq::cli::Main(argc, argv, stdout, stderr);
}

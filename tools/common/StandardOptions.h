#pragma once
// --help and --version, answered alike by every command-line tool before it looks at its own
// arguments (and before any application object, so neither needs a display).
#include <cstdio>
#include <cstring>

namespace kvtool {

// Returns the exit status when the first argument asks for help or the version, -1 otherwise.
// usage is the tool's usage text, description a few lines on what it does.
inline int answerStandardOptions(int argc, char** argv, const char* name, const char* usage,
                                 const char* description)
{
    if (argc < 2)
        return -1;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf("%s\n%s\nOptions:\n"
                    "  -h, --help     display this help and exit\n"
                    "  -v, --version  output version information and exit\n\n"
                    "Exit status is 0 on success, 1 when the work failed and 2 for a usage error.\n",
                    usage, description);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0) {
        std::printf("%s (Kelvora) %s\n", name, KV_TOOL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return -1;
}

} // namespace kvtool

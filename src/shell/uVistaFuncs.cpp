/*
 * Derives the newer-than-5 answer from one stored number, where 0 means no override.
 */
#include "shell/uVistaFuncs.h"

namespace kv {
namespace {
int testMajor = 0;
}

int systemMajorVersion()
{
    return testMajor ? testMajor : 6;
}

void setSystemMajorVersionForTesting(int major)
{
    testMajor = major;
}
} // namespace kv

bool IsVistaOrLater()
{
    return kv::systemMajorVersion() > 5;
}

#pragma once

namespace kv {
// The system's major version number. This system is not Windows; it counts as a newer one
// (6), unless a test has set another number to reproduce an older system.
int systemMajorVersion();
void setSystemMajorVersionForTesting(int major); // 0 goes back to the real answer
} // namespace kv

// True on systems newer than major version 5.
bool IsVistaOrLater();

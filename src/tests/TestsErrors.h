#pragma once
// The failure a bank raises when its first four bytes are not the bank signature. It is one of
// the program's own failures, so the standard error box shows its message.
#include "platform/Errors.h"

class EBadFile : public kv::Error {
public:
    using kv::Error::Error;
};

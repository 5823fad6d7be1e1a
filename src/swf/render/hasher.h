#pragma once
// Sums up values into 64 bits. The renderer keys the pictures it keeps between frames by
// it, and the damage tracker what each object looked like. Numbers go in a word at a time:
// a still clip of many parts is summed up every frame, and a byte at a time (FNV-1a, as
// text still goes in) cost more than copying the clip's picture. Each step maps the words
// one to one, so that two sums told one different number differ.
#include "swf/player/display_object.h"

#include <QString>
#include <QTransform>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace swf {

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    void add(uint64_t v)
    {
        h = (h ^ v) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 32;
    }
    void add(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
    void add(const QString& s) { bytes(s.constData(), size_t(s.size()) * sizeof(QChar)); }
    void add(const QTransform& t)
    {
        for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
            add(v);
    }
    void add(const ColorTransform& c)
    {
        for (double v : {c.rMul, c.gMul, c.bMul, c.aMul, c.rAdd, c.gAdd, c.bAdd, c.aAdd})
            add(v);
    }
};

} // namespace swf

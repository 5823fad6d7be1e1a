/*
 * Reads and builds movie data through a cursor that mixes whole bytes with bit fields. BitReader
 * borrows the caller's buffer and checks the bounds before it touches memory; BitWriter appends to
 * a vector of its own. Both keep in m_bit how many bits of the current byte are still unused. The
 * byte-level methods drop those bits through align() first, so a format has to be read with the
 * same byte boundaries it was written with.
 */
#pragma once
// Byte and bit level access to movie data: little-endian integers, and bit fields read most
// significant bit first. Running past the end is a FormatError, never an out-of-bounds read.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace swf {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BitReader {
public:
    // Keeps the pointer without copying, so the buffer must outlive the reader.
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t pos() const { return m_pos; }
    size_t size() const { return m_size; }
    size_t remaining() const { return m_size - m_pos; }
    const uint8_t* data() const { return m_data; }
    bool atEnd() const { return m_pos >= m_size; }

    // m_pos already stands past the partly used byte, so forgetting its bits is enough.
    void align() { m_bit = 0; }
    uint8_t u8() { align(); need(1); return m_data[m_pos++]; }
    uint16_t u16() { align(); need(2); uint16_t v = uint16_t(m_data[m_pos] | m_data[m_pos + 1] << 8); m_pos += 2; return v; }
    int16_t s16() { return int16_t(u16()); }
    uint32_t u32()
    {
        align();
        need(4);
        uint32_t v = uint32_t(m_data[m_pos]) | uint32_t(m_data[m_pos + 1]) << 8
            | uint32_t(m_data[m_pos + 2]) << 16 | uint32_t(m_data[m_pos + 3]) << 24;
        m_pos += 4;
        return v;
    }
    std::vector<uint8_t> bytes(size_t n)
    {
        align();
        need(n);
        std::vector<uint8_t> v(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return v;
    }
    std::vector<uint8_t> rest() { return bytes(remaining()); }
    void skip(size_t n) { align(); need(n); m_pos += n; }
    // A zero-terminated string (the terminator is consumed, not kept). A string cut off by
    // the end of the data ends there.
    std::string string()
    {
        align();
        size_t start = m_pos;
        while (m_pos < m_size && m_data[m_pos] != 0)
            ++m_pos;
        std::string s(reinterpret_cast<const char*>(m_data + start), m_pos - start);
        if (m_pos < m_size)
            ++m_pos;
        return s;
    }

    // Takes what the current byte still holds, then loads the next. From a byte boundary, ub(10)
    // on AB CD takes all of AB, then the top two bits of CD: 171 * 4 + 3 = 687. A width of 0 reads
    // nothing and gives 0.
    uint32_t ub(int n)
    {
        if (n < 0 || n > 32)
            throw FormatError("bit field wider than 32 bits");
        uint64_t v = 0;
        while (n > 0) {
            if (m_bit == 0) {
                need(1);
                m_cur = m_data[m_pos++];
                m_bit = 8;
            }
            const int take = n < m_bit ? n : m_bit;
            v = (v << take) | ((m_cur >> (m_bit - take)) & ((1u << take) - 1));
            m_bit -= take;
            n -= take;
        }
        return uint32_t(v);
    }
    // Sign-extends the field: the three bits 101 are 5, and filling the bits above them gives -3.
    // Width 0 returns early because n - 1 would be a negative shift, and width 32 skips the fill
    // because shifting by 32 is undefined.
    int32_t sb(int n)
    {
        if (n == 0)
            return 0;
        uint32_t v = ub(n);
        if (n < 32 && (v >> (n - 1)) & 1)
            v |= ~uint32_t(0) << n;
        return int32_t(v);
    }
    bool flag() { return ub(1) != 0; }

private:
    void need(size_t n) const
    {
        // Compared by subtraction, since m_pos + n could wrap around for a huge n. This relies on
        // m_pos never passing m_size.
        if (n > m_size - m_pos)
            throw FormatError("data ends too early");
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    uint8_t m_cur = 0;
    int m_bit = 0; // bits left in m_cur
};

class BitWriter {
public:
    std::vector<uint8_t> out;

    void align() { m_bit = 0; }
    void u8(uint8_t v) { align(); out.push_back(v); }
    void u16(uint16_t v) { align(); out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); }
    void s16(int16_t v) { u16(uint16_t(v)); }
    void u32(uint32_t v) { align(); for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); }
    void bytes(const std::vector<uint8_t>& b) { align(); out.insert(out.end(), b.begin(), b.end()); }
    void string(const std::string& s) { align(); out.insert(out.end(), s.begin(), s.end()); out.push_back(0); }
    void ub(int n, uint32_t v)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (m_bit == 0) {
                out.push_back(0);
                m_bit = 8;
            }
            --m_bit;
            if ((v >> i) & 1)
                out.back() |= uint8_t(1 << m_bit);
        }
    }
    void sb(int n, int32_t v) { ub(n, uint32_t(v)); }
    void flag(bool b) { ub(1, b ? 1 : 0); }
    size_t size() const { return out.size(); }

    // Bits needed to store a value.
    static int bitsUnsigned(uint32_t v) { int n = 0; while (v) { ++n; v >>= 1; } return n; }
    // A sign bit on top of the magnitude: 5 needs 3 + 1 = 4 bits, -3 is inverted to 2 and needs 2
    // + 1 = 3.
    static int bitsSigned(int32_t v)
    {
        if (v == 0)
            return 0;
        uint32_t m = v < 0 ? ~uint32_t(v) : uint32_t(v);
        return bitsUnsigned(m) + 1;
    }

private:
    int m_bit = 0;
};

} // namespace swf

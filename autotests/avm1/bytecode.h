/*
 * Builds SWF action byte code in one growing byte array. Each emitter appends its bytes and
 * returns the same object, so a script reads as one chained expression, and a finished piece can
 * be spliced into another with append(). Operands are emitted before the action that consumes
 * them. A function body is assembled on its own first, because the header in front of it has to
 * state its size in bytes.
 */
#pragma once
// A tiny assembler for action byte code, so tests can state a script in a few lines.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstring>

namespace avm1test {

class Asm {
public:
    Asm &op(int code) { m_b.append(char(code)); return *this; }
    // Actions of 0x80 and above carry a 16-bit payload length, low byte first, between code and
    // payload; op() serves the single-byte ones. A payload must stay under 65536 bytes to fit the
    // field.
    Asm &rec(int code, const QByteArray &payload)
    {
        m_b.append(char(code));
        m_b.append(char(payload.size() & 0xFF));
        m_b.append(char((payload.size() >> 8) & 0xFF));
        m_b.append(payload);
        return *this;
    }
    Asm &str(const QString &s) { return rec(0x96, QByteArray(1, 0) + s.toUtf8() + QByteArray(1, 0)); }
    // The high 32-bit word goes first, each word low byte first: 1.0, bits 0x3FF0000000000000,
    // becomes 00 00 F0 3F 00 00 00 00.
    Asm &num(double d)
    {
        quint64 v;
        std::memcpy(&v, &d, 8);
        QByteArray p(1, 6);
        const quint32 hi = quint32(v >> 32), lo = quint32(v);
        p.append(le32(hi));
        p.append(le32(lo));
        return rec(0x96, p);
    }
    Asm &integer(qint32 i) { return rec(0x96, QByteArray(1, 7) + le32(quint32(i))); }
    Asm &boolean(bool b) { return rec(0x96, QByteArray(1, 5) + QByteArray(1, b ? 1 : 0)); }
    Asm &undef() { return rec(0x96, QByteArray(1, 3)); }
    Asm &null() { return rec(0x96, QByteArray(1, 2)); }
    Asm &reg(int r) { return rec(0x96, QByteArray(1, 4) + QByteArray(1, char(r))); }
    Asm &trace() { return op(0x26); }
    Asm &getVar(const QString &n) { return str(n).op(0x1C); }
    Asm &setVar(const QString &n, double v) { return str(n).num(v).op(0x1D); }
    // The offset is signed and counts from the end of this 5-byte record, so a jump backwards must
    // include those 5 bytes.
    Asm &jump(int offset) { return rec(0x99, le16(quint16(qint16(offset)))); }
    Asm &branchIf(int offset) { return rec(0x9D, le16(quint16(qint16(offset)))); }
    Asm &setTarget(const QString &t) { return rec(0x8B, t.toUtf8() + QByteArray(1, 0)); }
    Asm &append(const Asm &o) { m_b.append(o.m_b); return *this; }
    // DefineFunction: name, parameter names, body.
    Asm &function(const QString &name, const QStringList &params, const Asm &body)
    {
        QByteArray p = name.toUtf8() + QByteArray(1, 0) + le16(quint16(params.size()));
        for (const QString &s : params)
            p += s.toUtf8() + QByteArray(1, 0);
        p += le16(quint16(body.size()));
        // The record's length covers the header only; the body follows as ordinary bytes outside
        // it.
        rec(0x9B, p);
        m_b.append(body.m_b);
        return *this;
    }
    // DefineFunction2 with (register, name) parameters.
    Asm &function2(const QString &name, int regCount, quint16 flags,
                   const QList<QPair<int, QString>> &params, const Asm &body)
    {
        QByteArray p = name.toUtf8() + QByteArray(1, 0) + le16(quint16(params.size()));
        p += char(regCount);
        p += le16(flags);
        for (const auto &pr : params)
            p += char(pr.first) + pr.second.toUtf8() + QByteArray(1, 0);
        p += le16(quint16(body.size()));
        rec(0x8E, p);
        m_b.append(body.m_b);
        return *this;
    }
    int size() const { return int(m_b.size()); }
    const QByteArray &bytes() const { return m_b; }

    static QByteArray le16(quint16 v) { QByteArray b; b.append(char(v & 0xFF)); b.append(char(v >> 8)); return b; }
    static QByteArray le32(quint32 v) { return le16(quint16(v)) + le16(quint16(v >> 16)); }

private:
    QByteArray m_b;
};

} // namespace avm1test

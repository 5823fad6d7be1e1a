#include "swf/avm1/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace swf::avm1 {

QString numberToString(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (d == 0)
        return QStringLiteral("0");
    // Round to 15 significant digits first; the exponent of the rounded value decides the form.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", d);
    QByteArray s(buf);
    const bool neg = s.startsWith('-');
    if (neg)
        s.remove(0, 1);
    const int ePos = s.indexOf('e');
    const int exp = std::atoi(s.constData() + ePos + 1);
    QByteArray digits = s.left(ePos);
    digits.remove(1, 1); // the decimal point
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    QByteArray out;
    if (exp >= 15 || exp < -5) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += '.' + digits.mid(1);
        out += 'e';
        out += exp >= 0 ? '+' : '-';
        out += QByteArray::number(std::abs(exp));
    } else if (exp < 0) {
        out = "0." + QByteArray(-exp - 1, '0') + digits;
    } else if (digits.size() <= exp + 1) {
        out = digits + QByteArray(exp + 1 - digits.size(), '0');
    } else {
        out = digits.left(exp + 1) + '.' + digits.mid(exp + 1);
    }
    if (neg)
        out.prepend('-');
    return QString::fromLatin1(out);
}

static bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// Digit value in the given radix, or -1.
static int digitValue(QChar c, int radix)
{
    const ushort u = c.unicode();
    const int d = u >= '0' && u <= '9' ? u - '0' : u >= 'a' && u <= 'z' ? u - 'a' + 10 : u >= 'A' && u <= 'Z' ? u - 'A' + 10 : -1;
    return d < radix ? d : -1;
}

// The digits from `from` to the end as an integer in that radix, wrapped to 32 bits and read
// as a signed number; nullopt when anything else is there or no digit is.
static std::optional<qint32> wrappedInteger(const QString &s, int from, int radix)
{
    if (from >= s.size())
        return std::nullopt;
    quint32 v = 0;
    for (int k = from; k < s.size(); ++k) {
        const int d = digitValue(s[k], radix);
        if (d < 0)
            return std::nullopt;
        v = v * quint32(radix) + quint32(d);
    }
    return qint32(v);
}

double stringToNumber(const QString &s, int swfVersion)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Blanks are skipped in front of the number only: "12 " is not a number.
    int i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (i >= s.size())
        return nan;
    int p = i;
    bool neg = false;
    if (s[p] == u'-' || s[p] == u'+') {
        neg = s[p] == u'-';
        ++p;
    }
    if (swfVersion >= 6) {
        // "0x" hexadecimal, and a leading zero making octal when nothing stands before the
        // sign. Both are 32-bit integers: the digits wrap modulo 2^32 and are read as a
        // signed number, then the sign applies ("-037777777777" is 1).
        std::optional<qint32> v;
        if (s.size() > p + 1 && s[p] == u'0' && (s[p + 1] == u'x' || s[p + 1] == u'X')) {
            int first = p + 2;
            bool innerNeg = false;
            if (first < s.size() && (s[first] == u'-' || s[first] == u'+')) {
                innerNeg = s[first] == u'-';
                ++first;
            }
            v = wrappedInteger(s, first, 16);
            if (!v)
                return nan;
            if (innerNeg)
                neg = !neg;
        } else if (i == 0 && s.size() > p + 1 && s[p] == u'0') {
            v = wrappedInteger(s, p, 8);
        }
        if (v)
            return neg ? -double(*v) : double(*v);
    }
    // Decimal: digits [. digits] [e [sign] digits], nothing after.
    int k = p;
    bool any = false;
    while (k < s.size() && s[k].isDigit() && s[k].unicode() < 128) { ++k; any = true; }
    if (k < s.size() && s[k] == u'.') {
        ++k;
        while (k < s.size() && s[k].isDigit() && s[k].unicode() < 128) { ++k; any = true; }
    }
    if (!any)
        return nan; // the player never parses "Infinity" back either
    if (k < s.size() && (s[k] == u'e' || s[k] == u'E')) {
        int e = k + 1;
        if (e < s.size() && (s[e] == u'+' || s[e] == u'-'))
            ++e;
        int startDigits = e;
        while (e < s.size() && s[e].isDigit() && s[e].unicode() < 128)
            ++e;
        if (e == startDigits)
            return nan;
        k = e;
    }
    if (k != s.size())
        return nan;
    return std::strtod(s.mid(i, k - i).toLatin1().constData(), nullptr);
}

qint32 toInt32(double d)
{
    if (!std::isfinite(d))
        return 0;
    double t = std::trunc(d);
    t = std::fmod(t, 4294967296.0);
    if (t < 0)
        t += 4294967296.0;
    return qint32(quint32(t));
}

quint32 toUint32(double d) { return quint32(toInt32(d)); }

int clampToInt(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return 2147483647;
    if (d <= -2147483648.0)
        return -2147483647 - 1;
    return int(d);
}

} // namespace swf::avm1

#include "swf/avm1/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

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

double stringToNumber(const QString &str, int swfVersion)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int i = 0, n = str.size();
    while (i < n && isBlank(str[i]))
        ++i;
    while (n > i && isBlank(str[n - 1]))
        --n;
    if (i >= n)
        return nan;
    const QString s = str.mid(i, n - i);
    // Hexadecimal with an optional sign; newer movies also take a leading "0x" only.
    int p = 0;
    bool neg = false;
    if (s[0] == u'-' || s[0] == u'+') {
        neg = s[0] == u'-';
        p = 1;
    }
    if (swfVersion >= 6 && s.size() > p + 2 && s[p] == u'0' && (s[p + 1] == u'x' || s[p + 1] == u'X')) {
        double v = 0;
        int first = p + 2;
        bool innerNeg = false;
        if (first < s.size() && (s[first] == u'-' || s[first] == u'+')) {
            innerNeg = s[first] == u'-';
            ++first;
        }
        if (innerNeg)
            neg = !neg;
        for (int k = first; k < s.size(); ++k) {
            const int dv = QChar(s[k]).isDigit() ? s[k].unicode() - '0'
                : (s[k] >= u'a' && s[k] <= u'f') ? s[k].unicode() - 'a' + 10
                : (s[k] >= u'A' && s[k] <= u'F') ? s[k].unicode() - 'A' + 10 : -1;
            if (dv < 0)
                return nan;
            v = v * 16 + dv;
        }
        // Hex values are 32-bit signed in the player.
        return neg ? -double(qint32(quint32(std::fmod(v, 4294967296.0))))
                   : double(qint32(quint32(std::fmod(v, 4294967296.0))));
    }
    // Decimal: digits [. digits] [e [sign] digits]
    int k = p;
    bool any = false;
    while (k < s.size() && s[k].isDigit() && s[k].unicode() < 128) { ++k; any = true; }
    if (k < s.size() && s[k] == u'.') {
        ++k;
        while (k < s.size() && s[k].isDigit() && s[k].unicode() < 128) { ++k; any = true; }
    }
    if (!any) {
        if (s.mid(p) == QLatin1String("Infinity"))
            return nan; // the player never parses the word back
        return nan;
    }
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
    return std::strtod(s.toLatin1().constData(), nullptr);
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

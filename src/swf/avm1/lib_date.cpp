// Date: a time in milliseconds since 1970 (UTC), read and written in the computer's local
// time zone (its daylight saving rules included) or in UTC by the getUTC/setUTC methods.
#include "swf/avm1/lib.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace swf::avm1::lib {

namespace {

// Doubles as the mark of an invalid date: makeDay and makeTime give it for parts that are not
// finite, timeClip for a time out of range, and timeOf for an object that holds no time.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kMsPerDay = 86400000.0;

// Floors instead of truncating, so a time before 1970 falls in the day it belongs to: -1 ms is in
// day -1, not day 0.
double day(double t) { return std::floor(t / kMsPerDay); }
double daysInYear(double y)
{
    if (std::fmod(y, 4) != 0) return 365;
    if (std::fmod(y, 100) != 0) return 366;
    if (std::fmod(y, 400) != 0) return 365;
    return 366;
}
// Days from 1 January 1970 to 1 January of y. The floored terms count the leap days already
// passed: for 1973 that is 365 * 3 + 1 = 1096, the extra one being 29 February 1972.
double dayFromYear(double y)
{
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}
double yearFromTime(double t)
{
    // The mean year length only gives an estimate, which the two loops correct until t lies within
    // year y. For t at exactly 365 days the division gives 0.999, so 1970, and the second loop
    // moves it on to 1971.
    double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (dayFromYear(y) * kMsPerDay > t)
        --y;
    while (dayFromYear(y + 1) * kMsPerDay <= t)
        ++y;
    return y;
}
bool leap(double y) { return daysInYear(y) == 366; }
int monthFromTime(double t, double *dayInMonth)
{
    const double y = yearFromTime(t);
    // A day of the year counted from 0, from which month lengths are taken off until the rest fits
    // in a month. Day 59 of a leap year leaves 28 after January, which is below 29, so it is 29
    // February; in a common year it is 1 March.
    double d = day(t) - dayFromYear(y);
    static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 0; m < 12; ++m) {
        const int l = len[m] + (m == 1 && leap(y) ? 1 : 0);
        if (d < l) {
            *dayInMonth = d + 1;
            return m;
        }
        d -= l;
    }
    *dayInMonth = 31;
    // A finite time has returned from the loop by now. NaN fails the comparison in each round and
    // ends up here.
    return 11;
}
double makeDay(double year, double month, double date)
{
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date))
        return kNaN;
    // Months outside 0 to 11 carry into the year: month 14 of 2020 is month 2 of 2021, and month
    // -1 is December of the year before.
    const double y = year + std::floor(month / 12);
    // fmod keeps the sign of the month, so -1 has to be lifted to 11 to be a valid index into the
    // table below.
    const double m = std::fmod(month, 12) < 0 ? std::fmod(month, 12) + 12 : std::fmod(month, 12);
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // The table is that of a common year; in a leap year the extra day counts from March on.
    double d = dayFromYear(y) + before[int(m)] + (m >= 2 && leap(y) ? 1 : 0);
    // Dates count from 1, so date 0 is the last day of the month before, and dates past the
    // month's end run on into the next.
    return d + date - 1;
}
double makeTime(double h, double min, double s, double ms)
{
    if (!std::isfinite(h) || !std::isfinite(min) || !std::isfinite(s) || !std::isfinite(ms))
        return kNaN;
    // Parts are cut to whole numbers but not held to their usual range: 90 minutes is simply
    // 5400000 ms and carries into the hours.
    return std::trunc(h) * 3600000.0 + std::trunc(min) * 60000.0 + std::trunc(s) * 1000.0 + std::trunc(ms);
}
double makeDate(double dayNum, double time) { return dayNum * kMsPerDay + time; }
double timeClip(double t)
{
    // The limit is 100 million days either side of 1970, the range ECMAScript gives its dates.
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15)
        return kNaN;
    return std::trunc(t);
}

// Offset of local time from UTC (ms) at a UTC instant, from the system's time zone rules.
double localOffset(double utc)
{
    // NaN must not reach the cast to qint64 below, which is undefined for it. Zero lets toLocal
    // pass the NaN on unchanged.
    if (!std::isfinite(utc))
        return 0;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(utc), QTimeZone::systemTimeZone());
    // Qt gives seconds, positive east of UTC.
    return at.offsetFromUtc() * 1000.0;
}
double toLocal(double utc) { return utc + localOffset(utc); }
// A local time back to UTC: the offset is the one in force at that local time.
double toUtc(double local)
{
    if (!std::isfinite(local))
        return kNaN;
    // The offset is looked up twice, because the first lookup treats the local time as if it were
    // UTC. In a zone going from -5h to -4h at 07:00 UTC, local 03:30 first finds -5h and guesses
    // 08:30 UTC; the offset there is -4h, which gives the right answer, 07:30 UTC.
    const double guess = local - localOffset(local);
    return local - localOffset(guess);
}

// Month counts from 0, date from 1 and weekday from 0 for Sunday.
struct Parts {
    double year, month, date, hours, minutes, seconds, ms, weekday;
};
// Knows nothing of time zones: for local fields the caller adds the offset first.
Parts split(double t)
{
    Parts p;
    p.year = yearFromTime(t);
    p.month = monthFromTime(t, &p.date);
    // Not negative even before 1970, since day() floors: t = -1 gives 86399999, which is
    // 23:59:59.999 of the day before.
    const double inDay = t - day(t) * kMsPerDay;
    p.hours = std::floor(inDay / 3600000.0);
    p.minutes = std::fmod(std::floor(inDay / 60000.0), 60);
    p.seconds = std::fmod(std::floor(inDay / 1000.0), 60);
    p.ms = std::fmod(inDay, 1000);
    // 1 January 1970 was a Thursday, number 4. For earlier days fmod can go below zero: day -5
    // gives -1, raised to 6, a Saturday.
    p.weekday = std::fmod(day(t) + 4, 7);
    if (p.weekday < 0)
        p.weekday += 7;
    return p;
}

// A Date keeps its time as the object's primitive value. An object without a numeric one reads as
// NaN, so methods borrowed by it answer as for an invalid date.
double timeOf(const Value &t)
{
    Object *o = t.asObject();
    return o && o->primitive.isNumber() ? o->primitive.asNumber() : kNaN;
}
void setTimeOf(const Value &t, double v)
{
    if (Object *o = t.asObject())
        o->primitive = Value(timeClip(v));
}

QString dateString(double t)
{
    if (std::isnan(t))
        return QStringLiteral("Invalid Date");
    // Taken once and used both for the fields and for the GMT part, so the two agree.
    const double off = localOffset(t);
    const Parts p = split(t + off);
    static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int offMin = int(std::lround(off / 60000.0));
    // The sign is printed apart from the digits. An offset of -210 minutes gives "-", 03 and 30;
    // dividing the signed number would put signs among the digits.
    const int absMin = std::abs(offMin);
    return QStringLiteral("%1 %2 %3 %4:%5:%6 GMT%7%8%9 %10")
        .arg(QLatin1String(days[int(p.weekday)]), QLatin1String(months[int(p.month)]))
        .arg(int(p.date))
        .arg(int(p.hours), 2, 10, QLatin1Char('0'))
        .arg(int(p.minutes), 2, 10, QLatin1Char('0'))
        .arg(int(p.seconds), 2, 10, QLatin1Char('0'))
        .arg(offMin < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(absMin / 60, 2, 10, QLatin1Char('0'))
        .arg(absMin % 60, 2, 10, QLatin1Char('0'))
        .arg(int(p.year));
}

double nowMs() { return double(QDateTime::currentMSecsSinceEpoch()); }

// The time the constructor's arguments name: none (now), milliseconds, or local parts
// with a two-digit year counted from 1900.
double fromArgs(Vm &vm, const Args &a, bool utc)
{
    if (a.isEmpty())
        return nowMs();
    // Date.UTC never takes this path: a lone argument is a year there, not milliseconds.
    if (a.size() == 1 && !utc)
        return timeClip(vm.toNumber(a[0]));
    double y = vm.toNumber(a[0]);
    // 99 becomes 1999 and 99.9 does too, while 100 and -1 stay the years they are.
    if (std::isfinite(y) && std::trunc(y) >= 0 && std::trunc(y) <= 99)
        y = 1900 + std::trunc(y);
    // A missing or undefined date counts as 1, and the missing time parts below as 0.
    const double d = makeDay(y, vm.toNumber(arg(a, 1)), num(vm, a, 2, 1));
    const double tm = makeTime(num(vm, a, 3, 0), num(vm, a, 4, 0), num(vm, a, 5, 0), num(vm, a, 6, 0));
    const double local = makeDate(d, tm);
    return timeClip(utc ? local : toUtc(local));
}

// The values index the arrays of fields in setFields and the getters, so their order must match
// there. setFields also relies on Date being the last of the date fields.
enum Field { Year, Month, Date, Hours, Minutes, Seconds, Ms };

// setX(value[, more...]): replaces that field and, when given, the ones after it, keeping the
// rest of the date as it was in local time (or UTC).
Value setFields(Vm &vm, const Value &t, const Args &a, Field first, bool utc, bool shortYear = false)
{
    double tv = timeOf(t);
    if (std::isnan(tv)) {
        // Only setting the year revives an invalid date; the other fields then come from time 0.
        if (first != Year)
            return Value(kNaN);
        tv = 0;
    }
    const double base = utc ? tv : toLocal(tv);
    Parts p = split(base);
    double f[7] = {p.year, p.month, p.date, p.hours, p.minutes, p.seconds, p.ms};
    // A date setter stops at the date and a time setter at the milliseconds, so extra arguments to
    // setMonth never reach the hours.
    const int last = first <= Date ? Date : Ms;
    for (int i = first, k = 0; i <= last; ++i, ++k) {
        if (k < a.size()) {
            f[i] = vm.toNumber(a[k]);
            if (i == Year && shortYear && std::isfinite(f[i]) && std::trunc(f[i]) >= 0 && std::trunc(f[i]) <= 99)
                f[i] = 1900 + std::trunc(f[i]);
        } else if (k == 0) {
            // Called without arguments, the setter makes the date invalid: the NaN passes through
            // makeDay or makeTime into the stored time.
            f[i] = kNaN;
        }
    }
    // Values out of range carry over: setMonth(1) on 31 January 2021 asks for 31 February and
    // gives 3 March.
    const double local = makeDate(makeDay(f[0], f[1], f[2]), makeTime(f[3], f[4], f[5], f[6]));
    setTimeOf(t, utc ? local : toUtc(local));
    return Value(timeOf(t));
}

} // namespace

void installDate(Vm &vm)
{
    NativeFunction *ctor = nullptr;
    Object *proto = defineClass(vm, vm.global, QStringLiteral("Date"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        bool isNew = false;
        // Walks the whole prototype chain, so an object of a subclass counts as a new Date too.
        for (Object *p = o ? o->proto() : nullptr; p; p = p->proto())
            isNew = isNew || p == vm.lib->dateProto;
        // Called as a plain function, Date gives today's date as text.
        if (!isNew || !o->primitive.isUndefined())
            return Value(dateString(nowMs()));
        // Reached only while the object has no primitive, so calling the constructor again on a
        // finished Date leaves its time alone.
        o->primitive = Value(fromArgs(vm, a, false));
        return Value();
    }, &ctor);
    // The constructor compares against this when called, so it must be set before scripts run.
    vm.lib->dateProto = proto;
    ctor->defineNative(vm, QStringLiteral("UTC"), [](Vm &vm, Value, const Args &a) {
        if (a.isEmpty())
            return Value(kNaN);
        // A month of 0 is added to a lone year, so UTC(2000) is 1 January 2000, or 946684800000.
        return Value(fromArgs(vm, a.size() == 1 ? Args{a[0], Value(0.0)} : a, true));
    });

    proto->defineNative(vm, QStringLiteral("getTime"), [](Vm &, Value t, const Args &) { return Value(timeOf(t)); });
    proto->defineNative(vm, QStringLiteral("valueOf"), [](Vm &, Value t, const Args &) { return Value(timeOf(t)); });
    proto->defineNative(vm, QStringLiteral("toString"), [](Vm &, Value t, const Args &) { return Value(dateString(timeOf(t))); });
    proto->defineNative(vm, QStringLiteral("setTime"), [](Vm &vm, Value t, const Args &a) {
        setTimeOf(t, vm.toNumber(arg(a, 0)));
        return Value(timeOf(t));
    });
    proto->defineNative(vm, QStringLiteral("getTimezoneOffset"), [](Vm &, Value t, const Args &) {
        const double tv = timeOf(t);
        // The sign is turned round, giving the minutes to add to local time to reach UTC: -120 for
        // a zone two hours ahead.
        return std::isnan(tv) ? Value(kNaN) : Value(-localOffset(tv) / 60000.0);
    });

    struct Getter { const char *name; bool utc; int field; };
    // Field 7 is the weekday, 8 the year less 1900.
    static const Getter getters[] = {
        {"getFullYear", false, Year}, {"getYear", false, 8}, {"getMonth", false, Month}, {"getDate", false, Date},
        {"getDay", false, 7}, {"getHours", false, Hours}, {"getMinutes", false, Minutes}, {"getSeconds", false, Seconds},
        {"getMilliseconds", false, Ms}, {"getUTCFullYear", true, Year}, {"getUTCYear", true, 8}, {"getUTCMonth", true, Month},
        {"getUTCDate", true, Date}, {"getUTCDay", true, 7}, {"getUTCHours", true, Hours}, {"getUTCMinutes", true, Minutes},
        {"getUTCSeconds", true, Seconds}, {"getUTCMilliseconds", true, Ms}};
    for (const Getter &g : getters) {
        proto->defineNative(vm, QString::fromLatin1(g.name), [g](Vm &, Value t, const Args &) {
            const double tv = timeOf(t);
            if (std::isnan(tv))
                return Value(kNaN);
            const Parts p = split(g.utc ? tv : toLocal(tv));
            const double f[9] = {p.year, p.month, p.date, p.hours, p.minutes, p.seconds, p.ms, p.weekday, p.year - 1900};
            return Value(f[g.field]);
        });
    }
    // With shortYear, 0 to 99 count from 1900: setYear(99) means 1999, while setFullYear(99) means
    // the year 99.
    struct Setter { const char *name; bool utc; Field field; bool shortYear; };
    static const Setter setters[] = {
        {"setFullYear", false, Year, false}, {"setYear", false, Year, true}, {"setMonth", false, Month, false},
        {"setDate", false, Date, false}, {"setHours", false, Hours, false}, {"setMinutes", false, Minutes, false},
        {"setSeconds", false, Seconds, false}, {"setMilliseconds", false, Ms, false}, {"setUTCFullYear", true, Year, false},
        {"setUTCMonth", true, Month, false}, {"setUTCDate", true, Date, false}, {"setUTCHours", true, Hours, false},
        {"setUTCMinutes", true, Minutes, false}, {"setUTCSeconds", true, Seconds, false},
        {"setUTCMilliseconds", true, Ms, false}};
    for (const Setter &s : setters) {
        proto->defineNative(vm, QString::fromLatin1(s.name), [s](Vm &vm, Value t, const Args &a) {
            return setFields(vm, t, a, s.field, s.utc, s.shortYear);
        });
    }
    // Runs last, as it hides only the properties already defined.
    hideAll(vm, proto);
}

} // namespace swf::avm1::lib

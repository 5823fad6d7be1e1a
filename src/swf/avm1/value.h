#pragma once
// The values a script works with. Objects are owned by the heap (heap.h); a Value only points
// at one, so copying values is cheap and cycles are reclaimed by the collector.
#include <QString>

namespace swf::avm1 {

class Object;

class Value {
public:
    enum class Type { Undefined, Null, Boolean, Number, String, Object };

    Value() = default;
    Value(bool b) : m_type(Type::Boolean), m_bool(b) {}
    Value(double d) : m_type(Type::Number), m_num(d) {}
    Value(int i) : m_type(Type::Number), m_num(i) {}
    Value(const QString &s) : m_type(Type::String), m_str(s) {}
    Value(const char *s) : m_type(Type::String), m_str(QString::fromUtf8(s)) {}
    Value(Object *o) : m_type(o ? Type::Object : Type::Null), m_obj(o) {}
    static Value null() { Value v; v.m_type = Type::Null; return v; }

    Type type() const { return m_type; }
    bool isUndefined() const { return m_type == Type::Undefined; }
    bool isNull() const { return m_type == Type::Null; }
    bool isNullish() const { return m_type == Type::Undefined || m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Boolean; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isObject() const { return m_type == Type::Object; }
    bool isPrimitive() const { return m_type != Type::Object; }

    bool asBool() const { return m_bool; }
    double asNumber() const { return m_num; }
    const QString &asString() const { return m_str; }
    Object *asObject() const { return m_type == Type::Object ? m_obj : nullptr; }

private:
    Type m_type = Type::Undefined;
    bool m_bool = false;
    double m_num = 0;
    QString m_str;
    Object *m_obj = nullptr;
};

// Number formatting the way the player prints numbers: up to 15 significant digits, no
// trailing zeros, exponent form outside [1e-5, 1e15).
QString numberToString(double d);
// Number parsing of the player's string-to-number conversion: leading blanks, then decimal
// with optional exponent, or (SWF 6 on) 32-bit "0x" hexadecimal and leading-zero octal;
// anything else, trailing blanks included, is NaN. Empty is NaN in newer movies and 0 in
// SWF 4 style conversion (handled by the caller).
double stringToNumber(const QString &s, int swfVersion);
// ToInt32 of the arithmetic and bit operators.
qint32 toInt32(double d);
// A script number as a C++ int: truncated, clamped to the int range, NaN as 0.
int clampToInt(double d);
quint32 toUint32(double d);

} // namespace swf::avm1

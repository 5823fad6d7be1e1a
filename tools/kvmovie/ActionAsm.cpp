/*
 * Builds action byte code in memory by appending records to one buffer, each call returning the
 * object so that calls can be chained. Values are put on the player's stack by push records, and
 * the actions that follow take them from there, so the order of calls is the order of execution.
 * Branches are first written with an empty offset, and their position and label are remembered;
 * marks remember where labels lie. Only bytes() brings the two together, on a copy, so a label may
 * be marked after the branch that uses it, and more code can be added after bytes() has been
 * called.
 */
#include "ActionAsm.h"

#include <cstring>
#include <stdexcept>

namespace kvm {

namespace {
// The top bit of a code decides the form of its record: from 0x80 up, a length and operands
// follow; below that, the code stands alone.
enum : uint8_t {
    ActEnd = 0x00, ActPlay = 0x06, ActStop = 0x07, ActNot = 0x12, ActPop = 0x17,
    ActGetVariable = 0x1C, ActSetVariable = 0x1D, ActCallMethod = 0x52, ActGetMember = 0x4E,
    ActSetMember = 0x4F, ActGotoFrame = 0x81, ActGetUrl = 0x83, ActSetTarget = 0x8B,
    ActGotoLabel = 0x8C, ActPush = 0x96, ActJump = 0x99, ActIf = 0x9D
};

// Strings are stored as UTF-8 and closed by a zero byte, so an empty string still takes one byte.
void appendString(std::vector<uint8_t>& out, const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    out.insert(out.end(), utf8.begin(), utf8.end());
    out.push_back(0);
}
} // namespace

// For a code below 0x80 the payload is ignored. Otherwise the length goes in 16 bits, low byte
// first: 300 bytes of payload give 2C 01. The length counts neither the code nor itself.
void ActionAsm::record(uint8_t code, const std::vector<uint8_t>& payload)
{
    m_code.push_back(code);
    if (code < 0x80)
        return;
    m_code.push_back(uint8_t(payload.size() & 0xFF));
    m_code.push_back(uint8_t(payload.size() >> 8));
    m_code.insert(m_code.end(), payload.begin(), payload.end());
}

ActionAsm& ActionAsm::pushString(const QString& s)
{
    // The first byte of a push payload names the type of the value: 0 string, 2 null, 3 undefined,
    // 5 boolean, 6 double, 7 integer.
    std::vector<uint8_t> p{0};
    appendString(p, s);
    record(ActPush, p);
    return *this;
}

ActionAsm& ActionAsm::pushNumber(double v)
{
    // Doubles are stored as two little-endian 32-bit halves, the high half first.
    uint64_t bits;
    // Copying the bytes reads the bit pattern without converting the number. 1.0 is
    // 3FF0000000000000, so the halves come out as 00 00 F0 3F and then 00 00 00 00.
    std::memcpy(&bits, &v, sizeof bits);
    std::vector<uint8_t> p{6};
    const uint32_t hi = uint32_t(bits >> 32), lo = uint32_t(bits);
    for (uint32_t half : {hi, lo})
        for (int i = 0; i < 4; ++i)
            p.push_back(uint8_t(half >> (8 * i)));
    record(ActPush, p);
    return *this;
}

ActionAsm& ActionAsm::pushInt(int32_t v)
{
    std::vector<uint8_t> p{7};
    // The cast to unsigned keeps the bit pattern of negative numbers for the shifts: -1 gives FF
    // FF FF FF.
    for (int i = 0; i < 4; ++i)
        p.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    record(ActPush, p);
    return *this;
}

ActionAsm& ActionAsm::pushBool(bool v)
{
    record(ActPush, {5, uint8_t(v ? 1 : 0)});
    return *this;
}

ActionAsm& ActionAsm::pushUndefined()
{
    record(ActPush, {3});
    return *this;
}

ActionAsm& ActionAsm::pushNull()
{
    record(ActPush, {2});
    return *this;
}

ActionAsm& ActionAsm::op(uint8_t code)
{
    // Such a code would get a length of zero and a player would miss its operands. The check comes
    // before anything is appended.
    if (code >= 0x80)
        throw std::logic_error("action with operands written without them");
    record(code);
    return *this;
}

ActionAsm& ActionAsm::defineFunction(const QString& name, const QStringList& params, const ActionAsm& body)
{
    // The body resolves its branches against its own marks, so its labels are separate from those
    // of the caller. Offsets are relative and stay right when the code is copied in here.
    std::vector<uint8_t> code = body.bytes();
    code.pop_back(); // a function body has no end record of its own
    std::vector<uint8_t> p;
    appendString(p, name);
    p.push_back(uint8_t(params.size() & 0xFF));
    p.push_back(uint8_t(params.size() >> 8));
    for (const QString& param : params)
        appendString(p, param);
    // The size of the body belongs to the record, but the body itself follows after it and is not
    // in the record length. For "f" without parameters and a body of one stop action, the payload
    // is 6 bytes and the byte 07 comes behind it.
    p.push_back(uint8_t(code.size() & 0xFF));
    p.push_back(uint8_t(code.size() >> 8));
    record(0x9B, p);
    m_code.insert(m_code.end(), code.begin(), code.end());
    return *this;
}

ActionAsm& ActionAsm::getVariable() { record(ActGetVariable); return *this; }
ActionAsm& ActionAsm::setVariable() { record(ActSetVariable); return *this; }
ActionAsm& ActionAsm::getMember() { record(ActGetMember); return *this; }
ActionAsm& ActionAsm::setMember() { record(ActSetMember); return *this; }
ActionAsm& ActionAsm::callMethod() { record(ActCallMethod); return *this; }
ActionAsm& ActionAsm::pop() { record(ActPop); return *this; }
ActionAsm& ActionAsm::logicalNot() { record(ActNot); return *this; }
ActionAsm& ActionAsm::stop() { record(ActStop); return *this; }
ActionAsm& ActionAsm::play() { record(ActPlay); return *this; }

ActionAsm& ActionAsm::gotoFrame(int frame)
{
    const int index = frame - 1; // the record counts frames from 0
    record(ActGotoFrame, {uint8_t(index & 0xFF), uint8_t(index >> 8)});
    return *this;
}

ActionAsm& ActionAsm::gotoLabel(const QString& label)
{
    std::vector<uint8_t> p;
    appendString(p, label);
    record(ActGotoLabel, p);
    return *this;
}

ActionAsm& ActionAsm::setTarget(const QString& target)
{
    std::vector<uint8_t> p;
    appendString(p, target);
    record(ActSetTarget, p);
    return *this;
}

ActionAsm& ActionAsm::getUrl(const QString& url, const QString& target)
{
    std::vector<uint8_t> p;
    appendString(p, url);
    appendString(p, target);
    record(ActGetUrl, p);
    return *this;
}

ActionAsm& ActionAsm::ifTrue(const QString& label)
{
    record(ActIf, {0, 0});
    // The offset field is the last two bytes just written. Its position is kept because the label
    // may not be marked yet.
    m_branches.emplace_back(m_code.size() - 2, label);
    return *this;
}

ActionAsm& ActionAsm::jump(const QString& label)
{
    record(ActJump, {0, 0});
    m_branches.emplace_back(m_code.size() - 2, label);
    return *this;
}

ActionAsm& ActionAsm::mark(const QString& label)
{
    // The label stands for the next record to be appended. Marking it again moves it for all
    // branches, earlier ones included, since they are resolved in bytes().
    m_marks[label] = m_code.size();
    return *this;
}

void ActionAsm::pushPath(const QString& path)
{
    // "_root.a" becomes push "_root", GetVariable, push "a", GetMember, which leaves one value on
    // the stack.
    const QStringList parts = path.split(QLatin1Char('.'));
    pushString(parts.first()).getVariable();
    for (int i = 1; i < parts.size(); ++i)
        pushString(parts[i]).getMember();
}

ActionAsm& ActionAsm::callOn(const QString& path, const QString& method, const std::vector<double>& args)
{
    // Arguments go on the stack last first, then their count, the object and the name.
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        // Whole numbers take the integer form, 5 bytes of payload instead of 9: 2.0 is pushed as
        // integer 2, 2.5 as a double.
        if (*it == double(int32_t(*it)))
            pushInt(int32_t(*it));
        else
            pushNumber(*it);
    }
    pushInt(int32_t(args.size()));
    pushPath(path);
    // The method's result is popped so that the call leaves the stack as it found it.
    pushString(method).callMethod().pop();
    return *this;
}

ActionAsm& ActionAsm::callOn(const QString& path, const QString& method, const QString& arg)
{
    pushString(arg).pushInt(1);
    pushPath(path);
    pushString(method).callMethod().pop();
    return *this;
}

ActionAsm& ActionAsm::pushValueOf(const QString& path)
{
    pushPath(path);
    return *this;
}

ActionAsm& ActionAsm::setMemberBool(const QString& path, const QString& member, bool value)
{
    pushPath(path);
    // SetMember needs object, name and value pushed in this order.
    pushString(member).pushBool(value).setMember();
    return *this;
}

ActionAsm& ActionAsm::fscommand(const QString& command, const QString& args)
{
    return getUrl(QStringLiteral("FSCommand:") + command, args);
}

std::vector<uint8_t> ActionAsm::bytes() const
{
    std::vector<uint8_t> out = m_code;
    for (const auto& [field, label] : m_branches) {
        auto it = m_marks.find(label);
        if (it == m_marks.end())
            throw std::logic_error("action branch to an unknown label: " + label.toStdString());
        // Offsets count from the end of the branch record, which ends right after its field.
        const long offset = long(it->second) - long(field + 2);
        // A branch at the very start has its field at 3 and ends at 5. A mark at 12 gives 7,
        // stored as 07 00; a mark at 0 gives -5, stored as FB FF.
        out[field] = uint8_t(offset & 0xFF);
        out[field + 1] = uint8_t((offset >> 8) & 0xFF);
    }
    // A label marked after the last action points at this end record.
    out.push_back(ActEnd);
    return out;
}

} // namespace kvm

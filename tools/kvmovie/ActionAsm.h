#pragma once
// A small assembler for the frame actions the movies need: pushes, variables, method calls,
// timeline control, getURL and forward branches. It writes the standard action records, so
// the byte code means the same to any conforming player.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <vector>

namespace kvm {

class ActionAsm {
public:
    ActionAsm& pushString(const QString& s);
    ActionAsm& pushNumber(double v);
    ActionAsm& pushInt(int32_t v);
    ActionAsm& pushBool(bool v);
    ActionAsm& getVariable();
    ActionAsm& setVariable();
    ActionAsm& getMember();
    ActionAsm& setMember();
    ActionAsm& callMethod();
    ActionAsm& pop();
    ActionAsm& logicalNot();
    ActionAsm& stop();
    ActionAsm& play();
    ActionAsm& gotoFrame(int frame); // frame numbers from 1, as the timeline shows them
    ActionAsm& gotoLabel(const QString& label);
    ActionAsm& setTarget(const QString& target);
    ActionAsm& getUrl(const QString& url, const QString& target);
    // Branches to a label placed later or earlier with mark().
    ActionAsm& ifTrue(const QString& label);
    ActionAsm& jump(const QString& label);
    ActionAsm& mark(const QString& label);

    ActionAsm& pushUndefined();
    ActionAsm& pushNull();
    // Any action without operands (the stack operations of SWF 5 and later: Add2, Trace,
    // NewObject, InitObject, CallFunction, Return, Extends, ...), by its action code.
    ActionAsm& op(uint8_t code);
    // A function (DefineFunction) with named parameters and the body given; an empty name
    // leaves the function on the stack.
    ActionAsm& defineFunction(const QString& name, const QStringList& params, const ActionAsm& body);

    // Script-level helpers built from the records above.
    // <path>.<method>(args...) with the result dropped; args are pushed in call order.
    ActionAsm& callOn(const QString& path, const QString& method, const std::vector<double>& args = {});
    ActionAsm& callOn(const QString& path, const QString& method, const QString& arg);
    // Pushes the value at a path such as "_root.whole".
    ActionAsm& pushValueOf(const QString& path);
    // <path>.<member> = value
    ActionAsm& setMemberBool(const QString& path, const QString& member, bool value);
    // fscommand(command, args): a getURL to the host.
    ActionAsm& fscommand(const QString& command, const QString& args = QString());

    // The action list, closed by the end record. Throws std::logic_error on an unknown label.
    std::vector<uint8_t> bytes() const;

private:
    void record(uint8_t code, const std::vector<uint8_t>& payload = {});
    void pushPath(const QString& path); // "_root" or "_root.a.b" as GetVariable/GetMember
    std::vector<uint8_t> m_code;
    std::map<QString, size_t> m_marks;
    std::vector<std::pair<size_t, QString>> m_branches; // offset field position, label
};

} // namespace kvm

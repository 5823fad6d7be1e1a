#pragma once
// The script face of a timeline clip (or any named display object): its variables, the
// underscore properties that read and write the display object, and its children by name.
#include "swf/avm1/object.h"

namespace swf::avm1 {

class DisplayNode;
enum class ClipProp;

class ClipObject : public Object {
public:
    ClipObject(Vm &vm, Object *proto, DisplayNode *node) : Object(proto, Kind::Clip), node(node), m_vm(vm) {}
    Value get(Vm &vm, const QString &name) override;
    void set(Vm &vm, const QString &name, const Value &v) override;
    bool hasProperty(Vm &vm, const QString &name) override;
    QStringList enumerate(Vm &vm) override;

    // The display object this reference points at now: the original while it is on stage,
    // else whatever has taken its path since; null when nothing has.
    DisplayNode *live() const;

    DisplayNode *node;
    // The clip's path when scripts first got hold of it. Once the clip has left the stage the
    // reference follows that path to whatever stands there now, as the player's references
    // do; a later rename does not change where it leads.
    QString lastPath;

private:
    Vm &m_vm;
};

// The underscore property of that name (any letter case), or -1.
int clipPropIndex(const QString &name);
Value getClipProperty(Vm &vm, DisplayNode *node, int prop);
void setClipProperty(Vm &vm, DisplayNode *node, int prop, const Value &v);

} // namespace swf::avm1

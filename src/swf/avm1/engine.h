#pragma once
// The interpreter as the player's script engine: adapts the player's display objects to what
// scripts see and runs the action lists the player hands over.
#include "swf/player/script_engine.h"

#include <QHash>
#include <functional>
#include <memory>

namespace swf::avm1 {

class Vm;
class NodeAdapter;
class PlayerHost;
struct Budget;

class Avm1Engine : public ScriptEngine {
public:
    Avm1Engine();
    ~Avm1Engine() override;

    void runInitActions(Player &, const ActionBlock &) override;
    void runFrameActions(Player &, MovieClip &clip, const ActionBlock &) override;
    void runClipEventActions(Player &, MovieClip &clip, ClipEvent, const ActionBlock &) override;
    void clipRemoved(MovieClip &) override;
    void clipConstructed(MovieClip &) override;
    void objectPlaced(DisplayObject &) override;
    void dispatchEvent(Player &, DisplayObject &, ClipEvent) override;
    std::optional<QString> variableValue(Player &, MovieClip &scope, const QString &name) override;
    MouseTarget mouseTarget(Player &, MovieClip &clip) override;
    bool hitsStagePoint(Player &, DisplayObject &object, const QPointF &stageTwips) override;
    void tickStarted(Player &) override;
    void inputEvent(Player &, ClipEvent) override;
    void focusChanged(Player &, DisplayObject *from, DisplayObject *to) override;
    void textInput(Player &, DisplayObject &field) override;
    void soundFinished(Player &, uint64_t instance) override;

    // Told once per movie when a script ran past its budget and was stopped.
    std::function<void(const QString &)> onScriptStopped;
    void setBudget(const Budget &b);
    // Actions the interpreter met and does not carry out (skipped, never fatal).
    int unsupportedActions() const;
    Vm *vm() const { return m_vm.get(); }
    NodeAdapter *adapterFor(DisplayObject *o);
    bool unloading() const { return m_unloading > 0; }
    // The ratio a morph shape showed when the last frame was drawn: scripts measure and
    // hit-test morphs as drawn, so a ratio the timeline sets takes effect for them from the
    // next frame on.
    quint16 shownRatio(const DisplayObject &o) const;

private:
    void ensureVm(Player &p);
    void frameCheck(Player &p);

    std::unique_ptr<PlayerHost> m_host; // declared before the Vm, which points at it
    std::unique_ptr<Vm> m_vm;
    Player *m_player = nullptr;
    QHash<quint64, NodeAdapter *> m_adapters; // by the instance's id
    std::vector<std::unique_ptr<NodeAdapter>> m_owned;
    int m_lastTick = -1;
    int m_unnamed = 0;
    int m_unloading = 0;
    QHash<quint64, quint16> m_shownRatio; // morph shapes by instance id
    std::unique_ptr<Budget> m_budget;
};

} // namespace swf::avm1

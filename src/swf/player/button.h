#pragma once
// A button instance: shows its up, over or down state; the hit state defines where the
// mouse catches it.
#include "swf/player/display_object.h"
#include "swf/player/script_engine.h"

#include <map>
#include <memory>
#include <vector>

namespace swf {

// Condition bits of a button's action table.
enum ButtonCondition : uint16_t {
    IdleToOverUp = 1 << 0,
    OverUpToIdle = 1 << 1,
    OverUpToOverDown = 1 << 2, // press
    OverDownToOverUp = 1 << 3, // release
    OverDownToOutDown = 1 << 4,
    OutDownToOverDown = 1 << 5,
    OutDownToIdle = 1 << 6,    // release outside
    IdleToOverDown = 1 << 7,
    OverDownToIdle = 1 << 8,
};

struct ButtonActionBlock {
    uint16_t conditions = 0;  // ButtonCondition bits
    uint8_t keyCode = 0;      // key that triggers it, 0 for none
    ActionBlock block;
};

class Button : public DisplayObject {
public:
    enum class State { Up, Over, Down };

    Button(Player& player, const Character* character);
    ~Button() override;

    State state() const { return m_state; }
    void setState(State s);
    const std::vector<ButtonActionBlock>& actions() const { return m_actions; }
    bool trackAsMenu() const;
    // Children of the current state, by depth.
    const std::map<int, std::unique_ptr<DisplayObject>>& stateChildren() const { return m_children; }
    // Whether a point in this button's coordinates (twips) lies in the hit area.
    bool hitTest(const QPointF& local) const;
    QRectF localBounds() const override;
    bool enabled() const { return m_enabled; }
    void setEnabled(bool e) { m_enabled = e; }

    // The button has its place on stage: from now on the clips it shows are real instances
    // that scripts can reach and that play.
    void placedOnStage();
    bool live() const { return m_live; }

private:
    void buildState();
    void dropChildren();

    State m_state = State::Up;
    bool m_enabled = true;
    bool m_live = false;
    std::vector<ButtonActionBlock> m_actions;
    std::map<int, std::unique_ptr<DisplayObject>> m_children;
};

} // namespace swf

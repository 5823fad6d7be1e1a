#pragma once
// An edit text instance. Its text may be bound to a variable of its parent timeline.
#include "swf/player/display_object.h"

namespace swf {

class TextField : public DisplayObject {
public:
    TextField(Player& player, const Character* character);
    ~TextField() override;

    QString text() const { return m_text; }
    void setText(const QString& t);
    bool isHtml() const;
    // Name of the bound variable as stored in the movie, empty when unbound.
    QString variableName() const;
    Rgba textColor() const { return m_color; }
    void setTextColor(const Rgba& c);
    QRectF localBounds() const override;

private:
    QString m_text;
    Rgba m_color;
};

} // namespace swf

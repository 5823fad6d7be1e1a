#include "swf/player/text_field.h"
#include "swf/player/movie.h"
#include "swf/player/player.h"

namespace swf {

namespace {
const DefineEditText* editDef(const Character* c)
{
    return c && c->type == Character::Type::EditText ? static_cast<const EditTextCharacter*>(c)->def : nullptr;
}
} // namespace

TextField::TextField(Player& player, const Character* character)
    : DisplayObject(Kind::EditText, player, character)
{
    if (const DefineEditText* d = editDef(character)) {
        if (d->initialText)
            m_text = player.movie()->decode(*d->initialText);
        if (d->color)
            m_color = *d->color;
    }
}

TextField::~TextField() = default;

void TextField::setText(const QString& t)
{
    if (t == m_text)
        return;
    m_text = t;
    markDirty();
}

bool TextField::isHtml() const
{
    const DefineEditText* d = editDef(m_character);
    return d && d->html;
}

QString TextField::variableName() const
{
    const DefineEditText* d = editDef(m_character);
    return d ? m_player->movie()->decode(d->variableName) : QString();
}

void TextField::setTextColor(const Rgba& c)
{
    m_color = c;
    markDirty();
}

QRectF TextField::localBounds() const
{
    return DisplayObject::localBounds();
}

} // namespace swf

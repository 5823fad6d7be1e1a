/*
 * Derives the accessible name and description of toolbar buttons from their actions, and derives
 * them again whenever an action changes. A separate helper sets a widget's description and
 * announces it.
 */
#include "platform/Accessibility.h"

#include <QAccessible>
#include <QAction>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

namespace kv {

namespace {
QString withoutMnemonic(QString text)
{
    // Drops an "&" unless another follows: "&Save" becomes "Save" and "A && B" becomes "A & B".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

void describeButton(QWidget* button, const QAction* action)
{
    const QString caption = withoutMnemonic(action->text()).trimmed();
    const QString hint = action->statusTip().isEmpty() ? action->toolTip() : action->statusTip();
    button->setAccessibleName(caption.isEmpty() ? hint : caption);
    button->setAccessibleDescription(hint);
}
} // namespace

void describeToolbarButtons(QToolBar* bar)
{
    for (QAction* action : bar->actions()) {
        // The cast gives null for an action shown by some other kind of widget, which is then
        // skipped.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        if (!button || action->isSeparator())
            continue;
        // Toolbars keep their buttons out of the Tab chain; a keyboard user needs them in it.
        button->setFocusPolicy(Qt::TabFocus);
        describeButton(button, action);
        // Passing the button as context ends the connection when the button is destroyed.
        QObject::connect(action, &QAction::changed, button, [button, action] { describeButton(button, action); });
    }
}

void setAccessibleDescriptionNotified(QWidget* widget, const QString& text)
{
    // Unchanged text returns early, so nothing is announced twice.
    if (widget->accessibleDescription() == text)
        return;
    widget->setAccessibleDescription(text);
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace kv

#pragma once
// What screen readers and keyboard users need from the toolbars and panes.
#include <QString>

class QToolBar;
class QWidget;

namespace kv {

// Every button of the toolbar gets the name a screen reader reads (its caption, or its hint
// when it shows only a picture) and its hint as the description, follows later changes of its
// action (the step buttons change with the process), and can be reached with Tab.
// Call once all of the toolbar's actions are in place.
void describeToolbarButtons(QToolBar* bar);

// Sets the widget's accessible description and tells assistive tools that it changed.
void setAccessibleDescriptionNotified(QWidget* widget, const QString& text);

} // namespace kv

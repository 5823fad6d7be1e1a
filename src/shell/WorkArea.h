#pragma once
#include <QRect>

namespace kv {

// The desktop work area (the screen less panels and task bars). False when it cannot be had.
bool queryWorkArea(QRect& area);
// Tests simulate a failing query.
void setWorkAreaFailsForTesting(bool fails);

} // namespace kv

/*
 * Reports the primary screen's available geometry, unless the flag g_fails makes the query fail.
 */
#include "shell/WorkArea.h"

#include <QGuiApplication>
#include <QScreen>

namespace kv {

namespace {
bool g_fails = false;
}

void setWorkAreaFailsForTesting(bool fails) { g_fails = fails; }

bool queryWorkArea(QRect& area)
{
    if (g_fails)
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // area is overwritten even when an invalid rectangle then gives false.
    area = screen->availableGeometry();
    return area.isValid();
}

} // namespace kv

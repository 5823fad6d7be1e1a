/*
 * Loads arbitrary bytes as a movie and, when the player accepts them, plays, clicks, jumps and
 * renders at two sizes.
 */
#include "swf/player/player.h"

#include <QGuiApplication>
#include <QPointF>
#include <QSize>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // text layout needs it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    swf::Player player;
    if (!player.loadBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    // The pointer passes (0, 0), (10, 10) and (20, 20), one move after each frame, so the click
    // below lands where it already rests.
    for (int i = 0; i < 3; ++i) {
        player.advance();
        player.mouseMove(QPointF(10 * i, 10 * i));
    }
    player.mouseDown(QPointF(20, 20));
    player.mouseUp(QPointF(20, 20));
    (void)player.render(QSize(64, 48));
    if (player.root())
        player.root()->gotoFrame(1, true);
    player.advance();
    (void)player.render(QSize(32, 24));
    return 0;
}

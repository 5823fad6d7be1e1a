#pragma once
// How the program's windows reach the screen. The web view makes a window compose itself
// with OpenGL; on a machine without graphics hardware that OpenGL is drawn by the processor
// in software, and composing every update of the animation that way costs far more than
// drawing it. There the scene graph draws in software too and the window is flushed as a
// plain picture.
#include <QString>

namespace kv {

enum class GraphicsPath { Hardware, Software };

// What the machine's OpenGL is: Software when there is none or when its renderer is one of
// the processor-drawn ones. KV_GRAPHICS=software|hardware decides instead when set.
GraphicsPath detectGraphicsPath(QString* renderer = nullptr);

// Picks the path for this run. Call after the application object exists and before any
// window is created.
GraphicsPath chooseGraphicsPath();

// True for the renderer names of OpenGL drawn by the processor.
bool isSoftwareRenderer(const QString& renderer);

} // namespace kv

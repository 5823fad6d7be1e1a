/*
 * Decides whether windows are drawn by graphics hardware or in software. The detection takes its
 * cheapest evidence first, an environment override and then the platform name, and only after that
 * creates a throwaway OpenGL context to ask for its renderer name. Failing to get that context or
 * name counts as software.
 */
#include "platform/GraphicsPath.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace kv {

bool isSoftwareRenderer(const QString& renderer)
{
    static const char* const names[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"};
    for (const char* n : names)
        if (renderer.contains(QLatin1String(n), Qt::CaseInsensitive))
            return true;
    return false;
}

GraphicsPath detectGraphicsPath(QString* renderer)
{
    const QString forced = qEnvironmentVariable("KV_GRAPHICS").trimmed().toLower();
    if (forced == QLatin1String("software"))
        return GraphicsPath::Software;
    // Other values, or none, fall through to the detection below; the early returns leave
    // *renderer unwritten.
    if (forced == QLatin1String("hardware"))
        return GraphicsPath::Hardware;
    // Platforms without a screen have no OpenGL worth asking.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return GraphicsPath::Software;
    QOpenGLContext context;
    if (!context.create())
        return GraphicsPath::Software;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return GraphicsPath::Software;
    // glGetString needs the context to be current, so the name is copied before doneCurrent; a
    // null becomes an empty string and ends as Software.
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString r = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    if (renderer)
        *renderer = r;
    return r.isEmpty() || isSoftwareRenderer(r) ? GraphicsPath::Software : GraphicsPath::Hardware;
}

GraphicsPath chooseGraphicsPath()
{
    const GraphicsPath path = detectGraphicsPath();
    // The hardware path leaves Qt's own choice of graphics API in place.
    if (path == GraphicsPath::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return path;
}

} // namespace kv

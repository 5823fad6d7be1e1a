#include "platform/HelpRouter.h"

#include "platform/Errors.h"
#include "platform/HelpWindow.h"

THelpRouter::THelpRouter(QObject* parent) : QObject(parent) {}

THelpWindow* THelpRouter::window() const { return m_window; }

THelpRouter::~THelpRouter()
{
    delete m_window; // a window of its own, not a child of the router (nothing if its owner took it)
}

bool THelpRouter::HtmlHelpAvailable() const
{
    return true; // the reader is built in
}

THelpWindow* THelpRouter::ensureWindow()
{
    if (helpType != htHTMLhelp)
        return nullptr;
    if (!m_window) {
        // A child window of its owner: the window manager keeps it above the owner, and the
        // owner takes it along when it goes.
        auto* w = new THelpWindow(m_owner);
        if (!w->openHelpFile(m_helpFile)) {
            const QString why = w->lastError();
            delete w;
            throw kv::Error(why);
        }
        m_window = w;
    }
    return m_window;
}

void THelpRouter::ShowContents()
{
    if (THelpWindow* w = ensureWindow())
        w->showTab(THelpWindow::ContentsTab, QString());
}

void THelpRouter::HelpKeyword(const QString& keyword)
{
    if (THelpWindow* w = ensureWindow())
        w->showTab(THelpWindow::IndexTab, keyword.left(511));
}

void THelpRouter::CloseWindow()
{
    if (m_window)
        m_window->close();
}

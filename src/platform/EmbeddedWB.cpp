#include "platform/EmbeddedWB.h"

#include "platform/ProgramFiles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace {

// Pages ask for their pictures and style sheets in whatever letter case their author typed;
// the installed folders do not always agree. Redirect a missing local file to the file whose
// name matches without regard to case.
class CaseInsensitiveFiles : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (!url.isLocalFile())
            return;
        const QString path = url.toLocalFile();
        if (QFileInfo::exists(path))
            return;
        const QString resolved = kv::resolveCaseInsensitive(path);
        if (resolved != path && QFileInfo::exists(resolved)) {
            QUrl target = QUrl::fromLocalFile(resolved);
            target.setFragment(url.fragment());
            target.setQuery(url.query());
            info.redirect(target);
        }
    }
};

class BrowserPage : public TSilentPage {
public:
    BrowserPage(TEmbeddedWB* view) : TSilentPage(view), m_view(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // Frames navigate through the same rule as the page: a picture link in a frame opens
        // the viewer too.
        bool cancel = false;
        if (m_view)
            emit m_view->BeforeNavigate2(url, &cancel);
        return !cancel;
    }

private:
    // A page being printed may outlive its view for a moment.
    QPointer<TEmbeddedWB> m_view;
};

void installInterceptorOnce()
{
    static CaseInsensitiveFiles* interceptor = [] {
        auto* i = new CaseInsensitiveFiles(QWebEngineProfile::defaultProfile());
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(i);
        return i;
    }();
    Q_UNUSED(interceptor);
}

// Long words and preformatted lines must wrap inside the paper rather than run off its right
// edge when a page is printed; the page on screen is left as it is.
constexpr auto kWrapOnPaperScript =
    "(function(){if(document.getElementById('kv-print-wrap'))return;"
    "var s=document.createElement('style');s.id='kv-print-wrap';"
    "s.textContent='@media print{html,body{overflow-wrap:anywhere;}"
    "pre,code{white-space:pre-wrap;}img,table,svg,video{max-width:100%;}}';"
    "(document.head||document.documentElement).appendChild(s);})()";

// Default font sizes in CSS pixels for the five levels. Pages size their text relative to the
// default, so only text changes, as a reader expects of "text size".
constexpr int kFontSizes[TEmbeddedWB::kTextSizeLevels] = {11, 13, 16, 19, 23};

} // namespace

void TSilentPage::javaScriptAlert(const QUrl&, const QString&) {}

bool TSilentPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    // The browser asks this very question before a page that wants to be asked is left, in
    // the words of the web engine's own translation; the context is held in a variable so
    // that the program's translation files never carry (and never override) that text.
    static const char* const webEngineContext = "QWebEnginePage";
    const QString leaving = QCoreApplication::translate(
        webEngineContext, "Are you sure you want to leave this page? Changes that you made may not be saved.");
    return msg == leaving;
}

bool TSilentPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    return false;
}

TEmbeddedWB::TEmbeddedWB(QWidget* parent) : QWebEngineView(parent)
{
    installInterceptorOnce();
    setPage(new BrowserPage(this));
    QWebEngineScript wrap;
    wrap.setName(QStringLiteral("kv-print-wrap"));
    wrap.setSourceCode(QLatin1String(kWrapOnPaperScript));
    wrap.setInjectionPoint(QWebEngineScript::DocumentReady);
    wrap.setWorldId(QWebEngineScript::ApplicationWorld);
    wrap.setRunsOnSubFrames(false);
    page()->scripts().insert(wrap);
    QWebEngineSettings* s = page()->settings();
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TEmbeddedWB::onContextMenuRequested);
    connect(this, &QWebEngineView::urlChanged, this, [this] { updateCommandStates(); });
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        updateCommandStates();
        if (ok)
            emit DocumentComplete(url());
    });
    SetTextSize(m_textSize);
}

void TEmbeddedWB::NavigateToPath(const QString& nativePath)
{
    Navigate(kv::nativePathToUrl(kv::resolveCaseInsensitive(nativePath)));
}

void TEmbeddedWB::Navigate(const QUrl& url) { load(url); }

// QWebEngineView::back() was seen doing nothing on this Qt; the history object works.
void TEmbeddedWB::GoBack() { page()->history()->back(); }
void TEmbeddedWB::GoForward() { page()->history()->forward(); }
bool TEmbeddedWB::CanGoBack() const { return page()->history()->canGoBack(); }
bool TEmbeddedWB::CanGoForward() const { return page()->history()->canGoForward(); }

void TEmbeddedWB::SetTextSize(int level)
{
    m_textSize = qBound(0, level, kTextSizeLevels - 1);
    page()->settings()->setFontSize(QWebEngineSettings::DefaultFontSize, kFontSizes[m_textSize]);
}

void TEmbeddedWB::SelectAll() { triggerPageAction(QWebEnginePage::SelectAll); }
void TEmbeddedWB::CopySelection() { triggerPageAction(QWebEnginePage::Copy); }
void TEmbeddedWB::ClearSelection() { triggerPageAction(QWebEnginePage::Unselect); }
QString TEmbeddedWB::LocationURL() const { return url().toString(); }

void TEmbeddedWB::SetElementInnerHtml(const QString& id, const QString& html,
                                      std::function<void(bool)> done)
{
    // Arguments travel as JSON so that no text can change what the script does.
    const QString args = QString::fromUtf8(
        QJsonDocument(QJsonArray{id, html}).toJson(QJsonDocument::Compact));
    const QString script = QStringLiteral(
        "(function(a){var e=document.getElementById(a[0]);if(!e)return false;"
        "e.innerHTML=a[1];return true;})(%1)").arg(args);
    page()->runJavaScript(script, [done](const QVariant& v) {
        if (done)
            done(v.toBool());
    });
}

QWebEngineView* TEmbeddedWB::createWindow(QWebEnginePage::WebWindowType)
{
    return nullptr; // no new windows, ever
}

void TEmbeddedWB::updateCommandStates()
{
    const bool back = CanGoBack();
    const bool forward = CanGoForward();
    if (!m_statesKnown || forward != m_canForward) {
        m_canForward = forward;
        emit CommandStateChange(CSC_NAVIGATEFORWARD, forward);
    }
    if (!m_statesKnown || back != m_canBack) {
        m_canBack = back;
        emit CommandStateChange(CSC_NAVIGATEBACK, back);
    }
    m_statesKnown = true;
}

void TEmbeddedWB::onContextMenuRequested(const QPoint& pos)
{
    int kind = CONTEXT_MENU_DEFAULT;
    QUrl imageUrl;
    if (QWebEngineContextMenuRequest* request = lastContextMenuRequest()) {
        if (request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage) {
            kind = CONTEXT_MENU_IMAGE;
            imageUrl = request->mediaUrl();
        } else if (!request->selectedText().isEmpty()) {
            kind = CONTEXT_MENU_TEXTSELECT;
        }
    }
    bool handled = false;
    emit ShowContextMenu(kind, mapToGlobal(pos), imageUrl, &handled);
}

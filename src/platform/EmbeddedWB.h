#pragma once
#include <QPoint>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>

// A page that never opens a dialog box of the browser's own: script alerts, confirmations and
// prompts are answered silently (a confirmation or prompt as if cancelled), as the program's
// browsers have their dialog boxes switched off. Leaving a page that asks before it unloads is
// allowed, so that a page cannot hold the browser.
class TSilentPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
};

// The embedded browser of the information pane and the test window: a web view that raises
// the four events the program reacts to and offers the few operations it drives.
class TEmbeddedWB : public QWebEngineView {
    Q_OBJECT
public:
    // CommandStateChange commands.
    static constexpr int CSC_NAVIGATEFORWARD = 1;
    static constexpr int CSC_NAVIGATEBACK = 2;
    // ShowContextMenu kinds.
    static constexpr int CONTEXT_MENU_DEFAULT = 0;
    static constexpr int CONTEXT_MENU_IMAGE = 1;
    static constexpr int CONTEXT_MENU_TEXTSELECT = 4;
    static constexpr int kTextSizeLevels = 5;

    explicit TEmbeddedWB(QWidget* parent = nullptr);

    void NavigateToPath(const QString& nativePath);
    void Navigate(const QUrl& url);
    void GoBack();
    void GoForward();
    bool CanGoBack() const;
    bool CanGoForward() const;

    // Text size levels 0 (smallest) .. 4 (largest); 2 is the medium size. Only text scales.
    void SetTextSize(int level);
    int TextSize() const { return m_textSize; }

    void SelectAll();
    void CopySelection();
    void ClearSelection();
    QString LocationURL() const;

    // Replaces the inner HTML of the element with that id. Asynchronous: done(found) runs when
    // the page has done it.
    void SetElementInnerHtml(const QString& id, const QString& html,
                             std::function<void(bool found)> done = {});

signals:
    // Raised before every navigation, of the page and of its frames alike; set *cancel to stop it.
    void BeforeNavigate2(const QUrl& url, bool* cancel);
    void CommandStateChange(int command, bool enable);
    // Raised on every context-menu request; no menu of the browser's own is ever shown.
    void ShowContextMenu(int kind, const QPoint& globalPos, const QUrl& imageUrl, bool* handled);
    void DocumentComplete(const QUrl& url);

protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

private:
    void updateCommandStates();
    void onContextMenuRequested(const QPoint& pos);

    int m_textSize = 2;
    bool m_canBack = false;
    bool m_canForward = false;
    bool m_statesKnown = false;
};

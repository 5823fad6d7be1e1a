#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class THelpWindow;

// Routes the program's help requests to the help file: the contents (table of contents) and
// the index (keyword list with search), shown in the help window.
class THelpRouter : public QObject {
    Q_OBJECT
public:
    enum HelpType { htHTMLhelp, htNone };
    explicit THelpRouter(QObject* parent = nullptr);
    ~THelpRouter() override;

    QString CHMPopupTopics = QStringLiteral("CSHelp.txt");
    bool ValidateID = false;
    HelpType helpType = htNone;

    // True when this build can read compiled help files.
    bool HtmlHelpAvailable() const;
    void SetHelpFile(const QString& path) { m_helpFile = path; }
    // The window the help window belongs to: it stays above it, goes with it and never
    // outlives it. Without one the help window stands alone.
    void SetOwnerWindow(QWidget* owner) { m_owner = owner; }
    // Closes the help window if it is open.
    void CloseWindow();
    QString HelpFile() const { return m_helpFile; }

    // Opens the help window on its contents.
    void ShowContents();
    // Opens the help window on its index.
    void ShowIndex() { HelpKeyword(QString()); }
    // Opens the help window on its index with keyword in the search field (at most 511
    // characters are taken).
    void HelpKeyword(const QString& keyword);

    // The help window, once a request has opened it (for tests).
    THelpWindow* window() const;

private:
    THelpWindow* ensureWindow();
    QString m_helpFile;
    QPointer<THelpWindow> m_window;
    QPointer<QWidget> m_owner;
};

#pragma once
#include <QObject>
#include <QString>

// Routes the program's help requests to the help file. Minimal placeholder: it knows the help
// file and whether a reader for it is available; the help window comes with the help viewer.
class THelpRouter : public QObject {
    Q_OBJECT
public:
    enum HelpType { htHTMLhelp, htNone };
    explicit THelpRouter(QObject* parent = nullptr) : QObject(parent) {}

    QString CHMPopupTopics = QStringLiteral("CSHelp.txt");
    bool ValidateID = false;
    HelpType helpType = htNone;

    // True when a reader for compiled help files is available in this build.
    bool HtmlHelpAvailable() const { return false; }
    void SetHelpFile(const QString& path) { m_helpFile = path; }
    QString HelpFile() const { return m_helpFile; }
    void ShowContents() {}
    void ShowIndex() {}

private:
    QString m_helpFile;
};

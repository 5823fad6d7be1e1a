#pragma once
// The help window: contents and index of the help file on the left, the topic on the right.
#include "platform/HelpChm.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWebEngineView;

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    enum Tab { ContentsTab = 0, IndexTab = 1 };
    explicit THelpWindow(QWidget* parent = nullptr);
    ~THelpWindow() override;

    // Reads the help file's contents and index and unpacks its topics for the topic pane.
    bool openHelpFile(const QString& path);
    QString lastError() const { return m_error; }

    // Shows the window on a tab; on the index, keyword goes into the search field.
    void showTab(Tab tab, const QString& keyword);
    // Opens a topic of the help file ("animation.html#steps").
    void showTopic(const QString& local);
    QUrl topicUrl(const QString& local) const;

    QTabWidget* tabs() const { return m_tabs; }
    QTreeWidget* contentsTree() const { return m_tree; }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* keywordList() const { return m_keywords; }
    QWebEngineView* topicView() const { return m_view; }

private:
    void fillTree(QTreeWidgetItem* parent, const QList<kv::HelpEntry>& entries);
    void fillKeywords(const QList<kv::HelpEntry>& entries, const QString& prefix);
    void searchChanged(const QString& text);
    void keywordChosen(QListWidgetItem* item);

    kv::ChmFile m_chm;
    std::unique_ptr<QTemporaryDir> m_topics;
    QString m_error;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_keywords = nullptr;
    QWebEngineView* m_view = nullptr;
};

/*
 * Builds the help window and moves the reader between the contents tree, the keyword list and the
 * web view. Opening a help file unpacks its topics into a temporary folder held by the window,
 * then fills both lists, with each item carrying its topic path as item data. A chosen item hands
 * that path to showTopic, which turns it into a file address for the web view, so topics resolve
 * only after the folder has been created.
 */
#include "platform/HelpWindow.h"

#include "platform/EmbeddedWB.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
// Item data key for the topic path. fillKeywords stores the bare keyword under Qt::UserRole, so
// the two must differ.
constexpr int LocalRole = Qt::UserRole + 1;
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(tr("Kelvora Help"));
    resize(900, 620);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_tabs = new QTabWidget(splitter);
    m_tabs->setObjectName(QStringLiteral("HelpTabs"));

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("HelpContents"));
    m_tree->setHeaderHidden(true);
    // The tabs must be added in the order of the Tab enum, since showTab uses its value as the tab
    // index.
    m_tabs->addTab(m_tree, tr("Contents"));
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // item is null when the tree is cleared, and a heading without a topic leaves the topic
        // pane as it is.
        if (item && !item->data(0, LocalRole).toString().isEmpty())
            showTopic(item->data(0, LocalRole).toString());
    });

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(new QLabel(tr("Type in the keyword to find:")));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("HelpSearch"));
    indexLayout->addWidget(m_search);
    m_keywords = new QListWidget;
    m_keywords->setObjectName(QStringLiteral("HelpIndex"));
    indexLayout->addWidget(m_keywords, 1);
    auto* display = new QPushButton(tr("Display"));
    indexLayout->addWidget(display, 0, Qt::AlignRight);
    m_tabs->addTab(indexPage, tr("Index"));
    connect(m_search, &QLineEdit::textChanged, this, &THelpWindow::searchChanged);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { keywordChosen(m_keywords->currentItem()); });
    connect(m_keywords, &QListWidget::itemActivated, this, &THelpWindow::keywordChosen);
    connect(display, &QPushButton::clicked, this, [this] { keywordChosen(m_keywords->currentItem()); });

    m_view = new QWebEngineView(splitter);
    m_view->setObjectName(QStringLiteral("HelpTopic"));
    m_view->setPage(new TSilentPage(m_view)); // no script dialogs here either
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 640});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

THelpWindow::~THelpWindow() = default;

bool THelpWindow::openHelpFile(const QString& path)
{
    if (!m_chm.open(path)) {
        m_error = tr("Cannot open the help file %1").arg(path);
        return false;
    }
    // The topic pane shows plain files: the topics are unpacked once, for this window's life.
    m_topics = std::make_unique<QTemporaryDir>();
    if (!m_topics->isValid() || !m_chm.extractTo(m_topics->path())) {
        m_error = tr("Cannot unpack the help file %1").arg(path);
        return false;
    }
    if (!m_chm.title().isEmpty())
        setWindowTitle(m_chm.title());
    m_tree->clear();
    fillTree(nullptr, m_chm.contents());
    m_tree->expandToDepth(0);
    m_keywords->clear();
    fillKeywords(m_chm.index(), QString());
    const QString start = !m_chm.defaultTopic().isEmpty() ? m_chm.defaultTopic()
        : (m_tree->topLevelItemCount() ? m_tree->topLevelItem(0)->data(0, LocalRole).toString() : QString());
    if (!start.isEmpty())
        showTopic(start);
    return true;
}

void THelpWindow::fillTree(QTreeWidgetItem* parent, const QList<kv::HelpEntry>& entries)
{
    for (const kv::HelpEntry& e : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, e.name);
        // value(0) gives an empty string for an entry without topics; of several topics only the
        // first is used.
        item->setData(0, LocalRole, e.locals.value(0));
        fillTree(item, e.children);
    }
}

void THelpWindow::fillKeywords(const QList<kv::HelpEntry>& entries, const QString& prefix)
{
    for (const kv::HelpEntry& e : entries) {
        // Sub-keywords are listed under their keyword, indented as the index shows them.
        auto* item = new QListWidgetItem(prefix + e.name, m_keywords);
        item->setData(LocalRole, e.locals.value(0));
        item->setData(Qt::UserRole, e.name);
        fillKeywords(e.children, prefix + QStringLiteral("    "));
    }
}

void THelpWindow::searchChanged(const QString& text)
{
    // As the index's search does: the first keyword that starts with the text is selected.
    const QString t = text.trimmed();
    for (int i = 0; i < m_keywords->count(); ++i) {
        QListWidgetItem* item = m_keywords->item(i);
        // The blanks that indent sub-keywords are trimmed, so "ani" also finds an indented
        // "Animation". An empty text matches the first row, and without a match the selection
        // stays where it was.
        if (item->text().trimmed().startsWith(t, Qt::CaseInsensitive)) {
            m_keywords->setCurrentItem(item);
            m_keywords->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void THelpWindow::keywordChosen(QListWidgetItem* item)
{
    if (item && !item->data(LocalRole).toString().isEmpty())
        showTopic(item->data(LocalRole).toString());
}

QUrl THelpWindow::topicUrl(const QString& local) const
{
    if (!m_topics)
        return QUrl();
    QString file = local;
    QString fragment;
    const int hash = file.indexOf(QLatin1Char('#'));
    // The fragment is split off first, since fromLocalFile would encode the # as part of the file
    // name. For example, "/animation.html#steps" gives the file animation.html with the fragment
    // steps.
    if (hash >= 0) {
        fragment = file.mid(hash + 1);
        file.truncate(hash);
    }
    while (file.startsWith(QLatin1Char('/')))
        file.remove(0, 1);
    QUrl url = QUrl::fromLocalFile(m_topics->path() + QLatin1Char('/') + file);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

void THelpWindow::showTopic(const QString& local)
{
    const QUrl url = topicUrl(local);
    if (url.isValid())
        m_view->setUrl(url);
}

void THelpWindow::showTab(Tab tab, const QString& keyword)
{
    m_tabs->setCurrentIndex(tab);
    if (tab == IndexTab) {
        m_search->setText(keyword);
        // setText signals only a changed text, so the search is run here as well; otherwise asking
        // for the same keyword again would not select it anew.
        searchChanged(keyword);
        m_search->setFocus();
    }
    show();
    // For a window that is already open, show() alone would not bring it to the front.
    raise();
    activateWindow();
}

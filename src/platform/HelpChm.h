#pragma once
// Reads the compiled help file: its files, and the contents and index lists it names.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct chmFile;

namespace kv {

// One line of the contents or the index: a title (or keyword), the topics it opens, and the
// lines below it.
struct HelpEntry {
    QString name;
    QStringList locals; // topic files inside the help file, e.g. "animation.html#steps"
    QList<HelpEntry> children;
};

// Parses a sitemap list (.hhc contents or .hhk index): nested <UL> lists whose <LI> items hold
// <OBJECT type="text/sitemap"> with "Name" and "Local" parameters. Unknown markup is skipped.
QList<HelpEntry> parseSitemap(const QByteArray& html);

class ChmFile {
public:
    ChmFile();
    ~ChmFile();
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    bool open(const QString& path);
    bool isOpen() const { return m_chm != nullptr; }

    // Paths of the stored files, each starting with "/".
    QStringList files() const;
    // The file's bytes; false when it is not in the help file.
    bool read(const QString& path, QByteArray& out) const;

    // From the file's system record, else the first .hhc / .hhk found.
    QString contentsFile() const;
    QString indexFile() const;
    QString defaultTopic() const;
    QString title() const;

    QList<HelpEntry> contents() const;
    QList<HelpEntry> index() const;

    // Writes every stored file below folder (keeping sub-folders); false on a write failure.
    bool extractTo(const QString& folder) const;

private:
    void readSystem();
    chmFile* m_chm = nullptr;
    QString m_contents, m_index, m_defaultTopic, m_title;
};

} // namespace kv

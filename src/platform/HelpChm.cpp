/*
 * Opens a compiled help file through chmlib and turns its contents and index lists into trees of
 * entries. Opening also reads the system record, which names the list files, so the tree builders
 * have something to read only after a successful open. Listing and reading go to the archive on
 * every call, and extraction is built on those two. The lists are parsed by a tolerant tag scan
 * rather than a full HTML parser.
 */
#include "platform/HelpChm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <chm_lib.h>

namespace kv {

namespace {

QString attribute(const QString& tag, const QString& name)
{
    // The three alternatives take a double-quoted, a single-quoted or a bare value, each in its
    // own group. The name goes into the pattern as it is, so it must hold no regex characters.
    const QRegularExpression re(
        QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch())
        return QString();
    // The group that took part has a start position even when it captured nothing, so value=""
    // ends the search here with an empty text.
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0)
            return m.captured(i);
    return QString();
}

QString decodeEntities(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand comes last so that text is decoded only once: &amp;lt; becomes &lt; here,
    // while replacing it first would go on to turn it into <.
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// Callback for chm_enumerate; context is the QStringList that files() passes in. Directory entries
// end in a slash and are left out.
int collectFile(struct chmFile*, struct chmUnitInfo* ui, void* context)
{
    auto* list = static_cast<QStringList*>(context);
    const QString path = QString::fromUtf8(ui->path);
    if ((ui->flags & CHM_ENUMERATE_FILES) && !path.endsWith(QLatin1Char('/')))
        list->append(path);
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

// Walks the tags in order with a stack of lists. Inside the root list an opening UL descends into
// the latest entry, a closing one climbs back, and an OBJECT adds its entry to the list on top.
// For the sequence A, UL, B, /UL, C the result is A with the child B, then C.
QList<HelpEntry> parseSitemap(const QByteArray& bytes)
{
    const QString html = QString::fromUtf8(bytes);
    QList<HelpEntry> root;
    // Where new entries go, and the entry a nested list belongs to.
    QList<QList<HelpEntry>*> levels{&root};
    HelpEntry* pending = nullptr;  // inside <OBJECT>
    HelpEntry current;
    bool inObject = false;
    bool sawRootList = false;

    static const QRegularExpression tagRe(QStringLiteral("<\\s*(/?)\\s*([A-Za-z]+)([^>]*)>"));
    auto it = tagRe.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString tag = m.captured(2).toLower();
        const QString attrs = m.captured(3);
        if (tag == QLatin1String("ul")) {
            if (!closing) {
                // The first UL is the root list itself, which levels already holds, so it must not
                // descend.
                if (!sawRootList) {
                    sawRootList = true;
                    continue;
                }
                // A nested list belongs to the entry just before it.
                QList<HelpEntry>* level = levels.last();
                if (level->isEmpty())
                    level->append(HelpEntry{});
                // This pointer stays good because the outer list is not appended to until the
                // inner level has been popped.
                levels.append(&level->last().children);
            } else if (levels.size() > 1) {
                levels.removeLast();
            }
        } else if (tag == QLatin1String("object") && !closing) {
            if (attribute(attrs, QStringLiteral("type")).compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0) {
                inObject = true;
                current = HelpEntry{};
                pending = &current;
            }
        } else if (tag == QLatin1String("param") && inObject && pending) {
            const QString name = attribute(attrs, QStringLiteral("name"));
            const QString value = decodeEntities(attribute(attrs, QStringLiteral("value")));
            if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
                if (pending->name.isEmpty())
                    pending->name = value;
            } else if (name.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0) {
                if (!value.isEmpty())
                    pending->locals.append(value);
            }
        } else if (tag == QLatin1String("object") && closing && inObject) {
            inObject = false;
            if (!current.name.isEmpty())
                levels.last()->append(current);
            pending = nullptr;
        }
    }
    return root;
}

ChmFile::ChmFile() = default;

ChmFile::~ChmFile()
{
    if (m_chm)
        chm_close(m_chm);
}

bool ChmFile::open(const QString& path)
{
    if (m_chm) {
        // The object can be reused: the earlier archive is closed first, and a failed open leaves
        // none open.
        chm_close(m_chm);
        m_chm = nullptr;
    }
    if (!QFileInfo(path).isFile())
        return false;
    m_chm = chm_open(QFile::encodeName(path).constData());
    if (!m_chm)
        return false;
    readSystem();
    return true;
}

QStringList ChmFile::files() const
{
    QStringList list;
    if (m_chm)
        chm_enumerate(m_chm, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collectFile, &list);
    return list;
}

bool ChmFile::read(const QString& path, QByteArray& out) const
{
    out.clear();
    if (!m_chm)
        return false;
    QString p = path;
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    chmUnitInfo ui;
    if (chm_resolve_object(m_chm, p.toUtf8().constData(), &ui) != CHM_RESOLVE_SUCCESS)
        return false;
    // Help files are small; a stored size beyond reason is a damaged file.
    if (ui.length > 256u * 1024u * 1024u)
        return false;
    out.resize(qsizetype(ui.length));
    LONGINT64 got = 0;
    // chm_retrieve_object may deliver less than asked, so the loop goes on from got until the
    // length is reached or a call yields nothing. A short result leaves the bytes read so far in
    // out but returns false.
    while (got < LONGINT64(ui.length)) {
        const LONGINT64 n = chm_retrieve_object(m_chm, &ui, reinterpret_cast<unsigned char*>(out.data()) + got,
                                                LONGUINT64(got), LONGINT64(ui.length) - got);
        if (n <= 0)
            break;
        got += n;
    }
    out.resize(qsizetype(got));
    return got == LONGINT64(ui.length);
}

void ChmFile::readSystem()
{
    m_contents.clear();
    m_index.clear();
    m_defaultTopic.clear();
    m_title.clear();
    QByteArray sys;
    if (read(QStringLiteral("/#SYSTEM"), sys) && sys.size() >= 4) {
        // A version word, then records of (code, length, data).
        int pos = 4;
        while (pos + 4 <= sys.size()) {
            // Both numbers are stored low byte first: the bytes 10 01 (hex) give 0x0110, or 272.
            const int code = uchar(sys[pos]) | uchar(sys[pos + 1]) << 8;
            const int len = uchar(sys[pos + 2]) | uchar(sys[pos + 3]) << 8;
            pos += 4;
            // A record reaching past the end stops the scan; the values already taken are kept.
            if (pos + len > sys.size())
                break;
            QByteArray data = sys.mid(pos, len);
            const int nul = data.indexOf('\0');
            if (nul >= 0)
                data.truncate(nul);
            const QString text = QString::fromLatin1(data);
            if (code == 0) m_contents = text;
            else if (code == 1) m_index = text;
            else if (code == 2) m_defaultTopic = text;
            else if (code == 3) m_title = text;
            pos += len;
        }
    }
    if (m_contents.isEmpty() || m_index.isEmpty()) {
        for (const QString& f : files()) {
            if (m_contents.isEmpty() && f.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive))
                m_contents = f.mid(1);
            if (m_index.isEmpty() && f.endsWith(QLatin1String(".hhk"), Qt::CaseInsensitive))
                m_index = f.mid(1);
        }
    }
}

QString ChmFile::contentsFile() const { return m_contents; }
QString ChmFile::indexFile() const { return m_index; }
QString ChmFile::defaultTopic() const { return m_defaultTopic; }
QString ChmFile::title() const { return m_title; }

QList<HelpEntry> ChmFile::contents() const
{
    QByteArray bytes;
    return !m_contents.isEmpty() && read(m_contents, bytes) ? parseSitemap(bytes) : QList<HelpEntry>();
}

QList<HelpEntry> ChmFile::index() const
{
    QByteArray bytes;
    return !m_index.isEmpty() && read(m_index, bytes) ? parseSitemap(bytes) : QList<HelpEntry>();
}

bool ChmFile::extractTo(const QString& folder) const
{
    const QString base = QDir(folder).absolutePath();
    for (const QString& f : files()) {
        // Internal records (#..., $...) are not topics.
        if (f.startsWith(QLatin1String("/#")) || f.startsWith(QLatin1String("/$")))
            continue;
        // Cleaning resolves the dots before the check: with base /tmp/h, the path /../h2/x becomes
        // /tmp/h2/x. The slash at the end of the prefix is what tells that from a path below
        // /tmp/h.
        const QString target = QDir::cleanPath(base + f);
        if (!target.startsWith(base + QLatin1Char('/')))
            continue; // a path that climbs out of the folder is not followed
        QByteArray bytes;
        // A file that cannot be read is left out without failing the whole; a failure to open or
        // write a target ends the extraction, and files written before it stay.
        if (!read(f, bytes))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace kv

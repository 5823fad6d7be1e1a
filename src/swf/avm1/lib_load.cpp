// Text files beside the movie: LoadVars and the loading half of XML. A load is answered when
// the next frame begins, as the player answers one once the file has arrived: the object's
// onData gets the text (undefined when the file could not be read), and the default onData
// parses it and calls onLoad(success). Nothing is fetched from the network and nothing is
// sent anywhere.
#include "swf/avm1/host.h"
#include "swf/avm1/lib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace swf::avm1 {

QString localFileFor(const QString &movieFile, const QString &url)
{
    if (movieFile.isEmpty() || url.isEmpty())
        return QString();
    const QFileInfo movie(movieFile);
    const QString base = movie.absoluteDir().canonicalPath();
    if (base.isEmpty())
        return QString();
    QString path;
    // A scheme is two letters or more: "c:" is a drive, and relative names carry none.
    const int colon = int(url.indexOf(QLatin1Char(':')));
    const QString scheme = colon > 1 ? url.left(colon).toLower() : QString();
    if (scheme == QLatin1String("file")) {
        path = QUrl(url).toLocalFile();
    } else if (!scheme.isEmpty() || colon == 1) {
        return QString();
    } else {
        QString rel = url;
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // What follows '?' or '#' is for a server; a file is named by what comes before.
        const int cut = int(rel.indexOf(QRegularExpression(QStringLiteral("[?#]"))));
        if (cut >= 0)
            rel.truncate(cut);
        path = QDir(base).filePath(QUrl::fromPercentEncoding(rel.toUtf8()));
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(base + QLatin1Char('/')) || !QFileInfo(canonical).isFile())
        return QString();
    return canonical;
}

namespace lib {

namespace {

// Larger files than this are taken as unreadable rather than held in memory.
constexpr qint64 kMaxLoadBytes = 64 << 20;

// Loaded text is UTF-8 unless it starts with another byte order mark; a movie that sets
// System.useCodepage (and any SWF 5 movie) reads it in the code page of the computers the
// movies were made for instead.
QString decodeText(Vm &vm, const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16);
        return utf16.decode(bytes);
    }
    const bool codepage = vm.swfVersion() < 6
        || (vm.lib->system && vm.toBool(vm.lib->system->get(vm, QStringLiteral("useCodepage"))));
    if (!codepage)
        return QString::fromUtf8(bytes);
    QStringDecoder windows("windows-1252");
    if (windows.isValid())
        return windows.decode(bytes);
    return QString::fromLatin1(bytes);
}

// Form encoding as the player writes it: letters and digits as they are, every other byte
// of the UTF-8 text (of the Latin-1 text before SWF 6) as %XX.
QString formEscape(Vm &vm, const QString &s)
{
    const QByteArray bytes = vm.swfVersion() >= 6 ? s.toUtf8() : s.toLatin1();
    QString out;
    for (uchar c : bytes) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            out.append(QChar(c));
        else
            out.append(QStringLiteral("%%1").arg(int(c), 2, 16, QLatin1Char('0')).toUpper());
    }
    return out;
}

QString formUnescape(Vm &vm, const QString &s)
{
    QByteArray b;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'+') {
            b.append(' ');
            continue;
        }
        if (s[i] == u'%' && i + 2 < s.size()) {
            bool ok = false;
            const int v = s.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                b.append(char(v));
                i += 2;
                continue;
            }
        }
        b.append(QString(s[i]).toUtf8());
    }
    return vm.swfVersion() >= 6 ? QString::fromUtf8(b) : QString::fromLatin1(b);
}

// name=value pairs joined by '&' become string properties of `o`; a pair without '=' is
// a name with an empty value.
void decodeVariables(Vm &vm, Object *o, const QString &text)
{
    for (const QString &pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = int(pair.indexOf(QLatin1Char('=')));
        const QString name = formUnescape(vm, eq < 0 ? pair : pair.left(eq));
        if (name.isEmpty())
            continue;
        o->set(vm, name, Value(eq < 0 ? QString() : formUnescape(vm, pair.mid(eq + 1))));
    }
}

Value progress(Value t, bool total)
{
    Object *o = t.asObject();
    LoadProgress *p = o ? o->data<LoadProgress>() : nullptr;
    if (!p)
        return Value();
    const double v = total ? p->bytesTotal : p->bytesLoaded;
    return v < 0 ? Value() : Value(v);
}

} // namespace

Value loadMethod(Vm &vm, const Value &t, const Args &a)
{
    Object *o = t.asObject();
    if (!o || a.isEmpty() || a[0].isNullish())
        return Value(false);
    o->set(vm, QStringLiteral("loaded"), Value(false));
    return Value(requestLoad(vm, o, vm.toString(a[0])));
}

namespace {

// The load methods both classes share: load(url), getBytesLoaded(), getBytesTotal(); sending
// would go to a server, so send and sendAndLoad answer false.
void defineLoadMethods(Vm &vm, Object *proto)
{
    proto->defineNative(vm, QStringLiteral("load"), loadMethod);
    for (const char *name : {"send", "sendAndLoad"})
        proto->defineNative(vm, QString::fromLatin1(name), [](Vm &, Value, const Args &) { return Value(false); });
    proto->defineNative(vm, QStringLiteral("getBytesLoaded"), [](Vm &, Value t, const Args &) { return progress(t, false); });
    proto->defineNative(vm, QStringLiteral("getBytesTotal"), [](Vm &, Value t, const Args &) { return progress(t, true); });
    proto->defineNative(vm, QStringLiteral("addRequestHeader"), [](Vm &, Value, const Args &) { return Value(); });
    proto->defineNative(vm, QStringLiteral("onLoad"), [](Vm &, Value, const Args &) { return Value(); });
}

// The default onData: text that arrived is parsed (by `parse`, the class's own method) and
// the load counts as done; no text means the load failed.
NativeFunction::Fn defaultOnData(const char *parse)
{
    const QString method = QString::fromLatin1(parse);
    return [method](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        if (arg(a, 0).isUndefined()) {
            o->set(vm, QStringLiteral("loaded"), Value(false));
            vm.callMethod(t, QStringLiteral("onLoad"), {Value(false)});
            return Value();
        }
        vm.callMethod(t, method, {arg(a, 0)});
        o->set(vm, QStringLiteral("loaded"), Value(true));
        vm.callMethod(t, QStringLiteral("onLoad"), {Value(true)});
        return Value();
    };
}

} // namespace

bool requestLoad(Vm &vm, Object *target, const QString &url)
{
    if (!target)
        return false;
    if (LoadProgress *p = target->data<LoadProgress>()) {
        p->bytesLoaded = 0;
        p->bytesTotal = -1;
    }
    vm.lib->loads.push_back({target, url});
    return true;
}

void deliverLoads(Vm &vm)
{
    // Loads asked for by the handlers that run here wait for the next frame.
    std::vector<LibState::PendingLoad> due;
    due.swap(vm.lib->loads);
    for (const LibState::PendingLoad &l : due) {
        QByteArray bytes;
        const bool ok = vm.host && vm.host->readLocalFile(l.url, &bytes) && bytes.size() <= kMaxLoadBytes;
        if (LoadProgress *p = l.target->data<LoadProgress>()) {
            p->bytesLoaded = ok ? double(bytes.size()) : 0;
            p->bytesTotal = ok ? double(bytes.size()) : -1;
        }
        const Value fn = l.target->get(vm, QStringLiteral("onData"));
        if (fn.isObject() && fn.asObject()->isCallable())
            vm.callFromHost(fn, Value(l.target), {ok ? Value(decodeText(vm, bytes)) : Value()});
    }
}

void installLoad(Vm &vm)
{
    // LoadVars: variables read from and written as form-encoded text.
    Object *proto = defineClass(vm, vm.global, QStringLiteral("LoadVars"), [](Vm &, Value t, const Args &) {
        if (Object *o = t.asObject(); o && !o->hostData)
            o->hostData = std::make_unique<LoadProgress>();
        return Value();
    });
    defineLoadMethods(vm, proto);
    proto->defineNative(vm, QStringLiteral("decode"), [](Vm &vm, Value t, const Args &a) {
        if (Object *o = t.asObject())
            decodeVariables(vm, o, vm.toString(arg(a, 0)));
        return Value();
    });
    // Every enumerable property, in for-in order, as name=value pairs.
    proto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        Object *o = t.asObject();
        if (!o)
            return Value();
        QStringList pairs;
        for (const QString &name : o->enumerate(vm))
            pairs.append(formEscape(vm, name) + QLatin1Char('=') + formEscape(vm, vm.toString(o->get(vm, name))));
        return Value(pairs.join(QLatin1Char('&')));
    });
    proto->defineNative(vm, QStringLiteral("onData"), defaultOnData("decode"));
    proto->defineOwn(vm, QStringLiteral("contentType"), Value(QStringLiteral("application/x-www-form-urlencoded")));
    proto->defineOwn(vm, QStringLiteral("loaded"), Value(false));
    hideAll(vm, proto);

    // XML documents load the same way and parse what arrives.
    if (Object *xml = vm.lib->xmlProto) {
        defineLoadMethods(vm, xml);
        xml->defineNative(vm, QStringLiteral("onData"), defaultOnData("parseXML"));
        hideAll(vm, xml);
    }
}

} // namespace lib

} // namespace swf::avm1

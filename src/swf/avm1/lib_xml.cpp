// XML and XMLNode: a document tree scripts build, walk and print, and the parser that makes
// one from text. Nothing is fetched from the network.
#include "swf/avm1/lib.h"

namespace swf::avm1::lib {

namespace {

class XmlNode : public Object {
public:
    explicit XmlNode(Object *proto) : Object(proto) {}
    int type = 1; // 1 element, 3 text
    Value name;   // null for text and for the document itself
    Value value;  // null for elements
    Object *attributes = nullptr;
    std::vector<XmlNode *> children;
    XmlNode *parent = nullptr;

    void trace(const std::function<void(Object *)> &mark) override
    {
        Object::trace(mark);
        if (attributes)
            mark(attributes);
        for (XmlNode *c : children)
            mark(c);
        if (parent)
            mark(parent);
    }
    int indexInParent() const
    {
        if (!parent)
            return -1;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i] == this)
                return int(i);
        return -1;
    }
    void detach()
    {
        if (int i = indexInParent(); i >= 0)
            parent->children.erase(parent->children.begin() + i);
        parent = nullptr;
    }
    bool isAncestorOf(const XmlNode *n) const
    {
        for (const XmlNode *p = n; p; p = p->parent)
            if (p == this)
                return true;
        return false;
    }
};

XmlNode *asNode(const Value &v) { return dynamic_cast<XmlNode *>(v.asObject()); }

XmlNode *newNode(Vm &vm, Object *proto, int type, const Value &nameOrValue)
{
    auto *n = vm.make<XmlNode>(proto ? proto : vm.lib->xmlNodeProto);
    n->type = type;
    n->attributes = vm.newObject();
    if (type == 1) {
        n->name = nameOrValue;
        n->value = Value::null();
    } else {
        n->name = Value::null();
        n->value = nameOrValue;
    }
    return n;
}

QString escape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// Entities the parser knows become their characters; any other '&' stays as written.
QString unescape(const QString &s)
{
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            const int semi = s.indexOf(QLatin1Char(';'), i + 1);
            if (semi > i + 1 && semi - i <= 10) {
                const QString ent = s.mid(i + 1, semi - i - 1);
                QString rep;
                if (ent == QLatin1String("lt")) rep = QStringLiteral("<");
                else if (ent == QLatin1String("gt")) rep = QStringLiteral(">");
                else if (ent == QLatin1String("amp")) rep = QStringLiteral("&");
                else if (ent == QLatin1String("quot")) rep = QStringLiteral("\"");
                else if (ent == QLatin1String("apos")) rep = QStringLiteral("'");
                else if (ent.startsWith(QLatin1Char('#'))) {
                    bool ok = false;
                    const uint code = ent.size() > 1 && (ent[1] == u'x' || ent[1] == u'X') ? ent.mid(2).toUInt(&ok, 16)
                                                                                             : ent.mid(1).toUInt(&ok, 10);
                    if (ok && code > 0 && code < 0x110000)
                        rep = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                }
                if (!rep.isEmpty()) {
                    out += rep;
                    i = semi;
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

QString nodeText(Vm &vm, XmlNode *n, int depth = 0)
{
    if (depth > 256)
        return QString();
    if (n->type != 1)
        return escape(vm.toString(n->value));
    QString inner;
    for (XmlNode *c : n->children)
        inner += nodeText(vm, c, depth + 1);
    if (n->name.isNullish())
        return inner;
    const QString name = vm.toString(n->name);
    QString out = QLatin1Char('<') + name;
    if (n->attributes)
        for (const QString &k : n->attributes->enumerate(vm))
            out += QLatin1Char(' ') + k + QStringLiteral("=\"") + escape(vm.toString(n->attributes->get(vm, k))) + QLatin1Char('"');
    if (n->children.empty())
        return out + QStringLiteral(" />");
    return out + QLatin1Char('>') + inner + QStringLiteral("</") + name + QLatin1Char('>');
}

// Parses `text` into `doc`'s children. Answers the status the player reports: 0 when well
// formed, else the first problem met (the tree keeps what was read before it).
int parseInto(Vm &vm, XmlNode *doc, const QString &text, bool ignoreWhite, Object *docObj)
{
    int status = 0;
    XmlNode *cur = doc;
    int i = 0;
    const int n = int(text.size());
    auto addText = [&](const QString &raw, bool cdata) {
        if (raw.isEmpty())
            return;
        if (ignoreWhite && !cdata && raw.trimmed().isEmpty())
            return;
        XmlNode *t = newNode(vm, vm.lib->xmlNodeProto, 3, Value(cdata ? raw : unescape(raw)));
        t->parent = cur;
        cur->children.push_back(t);
    };
    while (i < n) {
        const int lt = int(text.indexOf(QLatin1Char('<'), i));
        if (lt < 0) {
            addText(text.mid(i), false);
            break;
        }
        addText(text.mid(i, lt - i), false);
        i = lt;
        if (text.mid(i, 4) == QLatin1String("<!--")) {
            const int end = int(text.indexOf(QLatin1String("-->"), i + 4));
            if (end < 0) { status = -5; break; }
            i = end + 3;
        } else if (text.mid(i, 9) == QLatin1String("<![CDATA[")) {
            const int end = int(text.indexOf(QLatin1String("]]>"), i + 9));
            if (end < 0) { status = -2; break; }
            addText(text.mid(i + 9, end - i - 9), true);
            i = end + 3;
        } else if (text.mid(i, 2) == QLatin1String("<?")) {
            const int end = int(text.indexOf(QLatin1String("?>"), i + 2));
            if (end < 0) { status = -3; break; }
            const QString decl = text.mid(i, end + 2 - i);
            if (docObj) {
                const Value prev = docObj->get(vm, QStringLiteral("xmlDecl"));
                docObj->set(vm, QStringLiteral("xmlDecl"), Value(prev.isString() ? prev.asString() + decl : decl));
            }
            i = end + 2;
        } else if (text.mid(i, 2) == QLatin1String("<!")) {
            const int end = int(text.indexOf(QLatin1Char('>'), i + 2));
            if (end < 0) { status = -4; break; }
            if (docObj)
                docObj->set(vm, QStringLiteral("docTypeDecl"), Value(text.mid(i, end + 1 - i)));
            i = end + 1;
        } else if (text.mid(i, 2) == QLatin1String("</")) {
            const int end = int(text.indexOf(QLatin1Char('>'), i + 2));
            if (end < 0) { status = -6; break; }
            const QString name = text.mid(i + 2, end - i - 2).trimmed();
            if (cur == doc || vm.toString(cur->name) != name) {
                status = -10;
                break;
            }
            cur = cur->parent;
            i = end + 1;
        } else {
            // A start tag: name, attributes, and "/>" when it has no content.
            int j = i + 1;
            while (j < n && !text[j].isSpace() && text[j] != u'>' && text[j] != u'/')
                ++j;
            const QString name = text.mid(i + 1, j - i - 1);
            if (name.isEmpty()) { status = -6; break; }
            XmlNode *el = newNode(vm, vm.lib->xmlNodeProto, 1, Value(name));
            bool closed = false, bad = false;
            while (true) {
                while (j < n && text[j].isSpace())
                    ++j;
                if (j >= n) { bad = true; break; }
                if (text[j] == u'>') { ++j; break; }
                if (text[j] == u'/' && j + 1 < n && text[j + 1] == u'>') { closed = true; j += 2; break; }
                int k = j;
                while (k < n && text[k] != u'=' && !text[k].isSpace() && text[k] != u'>' && text[k] != u'/')
                    ++k;
                const QString attr = text.mid(j, k - j);
                while (k < n && text[k].isSpace())
                    ++k;
                if (attr.isEmpty() || k >= n || text[k] != u'=') { bad = true; break; }
                ++k;
                while (k < n && text[k].isSpace())
                    ++k;
                if (k >= n || (text[k] != u'"' && text[k] != u'\'')) { bad = true; break; }
                const QChar q = text[k];
                const int close = int(text.indexOf(q, k + 1));
                if (close < 0) { status = -8; bad = true; break; }
                // The first of two attributes of one name is the one kept.
                if (!el->attributes->findOwn(vm, attr))
                    el->attributes->set(vm, attr, Value(unescape(text.mid(k + 1, close - k - 1))));
                j = close + 1;
            }
            if (bad) {
                if (status == 0)
                    status = -6;
                break;
            }
            // Elements with an id are listed in the document's idMap under it.
            if (docObj && el->attributes->findOwn(vm, QStringLiteral("id"))) {
                Value map = docObj->get(vm, QStringLiteral("idMap"));
                if (!map.isObject()) {
                    map = Value(vm.newObject());
                    docObj->set(vm, QStringLiteral("idMap"), map);
                }
                map.asObject()->set(vm, vm.toString(el->attributes->get(vm, QStringLiteral("id"))), Value(static_cast<Object *>(el)));
            }
            el->parent = cur;
            cur->children.push_back(el);
            if (!closed)
                cur = el;
            i = j;
        }
    }
    if (status == 0 && cur != doc)
        status = -9;
    return status;
}

Value nodeOrNull(XmlNode *n) { return n ? Value(static_cast<Object *>(n)) : Value::null(); }

} // namespace

void installXml(Vm &vm)
{
    // XMLNode(type, text): an element named `text` (type 1) or a text node holding it.
    NativeFunction *nodeCtor = nullptr;
    Object *nodeProto = defineClass(vm, vm.global, QStringLiteral("XMLNode"), [](Vm &, Value, const Args &) { return Value(); }, &nodeCtor);
    vm.lib->xmlNodeProto = nodeProto;
    nodeCtor->construct = [](Vm &vm, Value, const Args &a) {
        const int type = clampToInt(vm.toNumber(arg(a, 0)));
        return Value(static_cast<Object *>(newNode(vm, vm.lib->xmlNodeProto, type == 1 ? 1 : 3,
                                                   a.size() > 1 ? Value(vm.toString(a[1])) : Value())));
    };
    auto getter = [&vm, nodeProto](const char *name, NativeFunction::Fn fn, NativeFunction::Fn set = {}) {
        defineAccessor(vm, nodeProto, QString::fromLatin1(name), std::move(fn), std::move(set));
    };
    getter("nodeType", [](Vm &, Value t, const Args &) { XmlNode *n = asNode(t); return n ? Value(double(n->type)) : Value(); });
    getter("nodeName", [](Vm &, Value t, const Args &) { XmlNode *n = asNode(t); return n ? n->name : Value(); },
           [](Vm &vm, Value t, const Args &a) {
               if (XmlNode *n = asNode(t))
                   n->name = arg(a, 0).isNullish() ? Value::null() : Value(vm.toString(arg(a, 0)));
               return Value();
           });
    getter("nodeValue", [](Vm &, Value t, const Args &) { XmlNode *n = asNode(t); return n ? n->value : Value(); },
           [](Vm &vm, Value t, const Args &a) {
               if (XmlNode *n = asNode(t))
                   n->value = arg(a, 0).isNullish() ? Value::null() : Value(vm.toString(arg(a, 0)));
               return Value();
           });
    getter("attributes", [](Vm &, Value t, const Args &) { XmlNode *n = asNode(t); return n && n->attributes ? Value(n->attributes) : Value(); },
           [](Vm &, Value t, const Args &a) {
               if (XmlNode *n = asNode(t); n && arg(a, 0).asObject())
                   n->attributes = arg(a, 0).asObject();
               return Value();
           });
    getter("parentNode", [](Vm &, Value t, const Args &) { XmlNode *n = asNode(t); return n ? nodeOrNull(n->parent) : Value(); });
    getter("firstChild", [](Vm &, Value t, const Args &) {
        XmlNode *n = asNode(t);
        return n ? nodeOrNull(n->children.empty() ? nullptr : n->children.front()) : Value();
    });
    getter("lastChild", [](Vm &, Value t, const Args &) {
        XmlNode *n = asNode(t);
        return n ? nodeOrNull(n->children.empty() ? nullptr : n->children.back()) : Value();
    });
    getter("nextSibling", [](Vm &, Value t, const Args &) {
        XmlNode *n = asNode(t);
        if (!n)
            return Value();
        const int i = n->indexInParent();
        return nodeOrNull(i >= 0 && i + 1 < int(n->parent->children.size()) ? n->parent->children[size_t(i) + 1] : nullptr);
    });
    getter("previousSibling", [](Vm &, Value t, const Args &) {
        XmlNode *n = asNode(t);
        if (!n)
            return Value();
        const int i = n->indexInParent();
        return nodeOrNull(i > 0 ? n->parent->children[size_t(i) - 1] : nullptr);
    });
    getter("childNodes", [](Vm &vm, Value t, const Args &) {
        XmlNode *n = asNode(t);
        if (!n)
            return Value();
        ArrayObject *arr = vm.newArray();
        for (XmlNode *c : n->children)
            arr->push(Value(static_cast<Object *>(c)));
        return Value(static_cast<Object *>(arr));
    });
    auto prefixOf = [](Vm &vm, XmlNode *n) {
        const QString name = n && n->type == 1 && !n->name.isNullish() ? vm.toString(n->name) : QString();
        const int colon = int(name.indexOf(QLatin1Char(':')));
        return colon >= 0 ? name.left(colon) : QString();
    };
    getter("prefix", [prefixOf](Vm &vm, Value t, const Args &) {
        XmlNode *n = asNode(t);
        if (!n || n->type != 1 || n->name.isNullish())
            return Value::null();
        return Value(prefixOf(vm, n));
    });
    getter("localName", [](Vm &vm, Value t, const Args &) {
        XmlNode *n = asNode(t);
        if (!n || n->type != 1 || n->name.isNullish())
            return Value::null();
        const QString name = vm.toString(n->name);
        return Value(name.mid(int(name.indexOf(QLatin1Char(':'))) + 1));
    });
    // The namespace of a prefix is the nearest xmlns attribute for it up the tree.
    auto namespaceFor = [](Vm &vm, XmlNode *n, const QString &prefix) -> Value {
        const QString attr = prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix;
        for (XmlNode *p = n; p; p = p->parent)
            if (p->attributes && p->attributes->findOwn(vm, attr))
                return p->attributes->get(vm, attr);
        return Value();
    };
    getter("namespaceURI", [prefixOf, namespaceFor](Vm &vm, Value t, const Args &) {
        XmlNode *n = asNode(t);
        if (!n || n->type != 1 || n->name.isNullish())
            return Value::null();
        const Value ns = namespaceFor(vm, n, prefixOf(vm, n));
        return ns.isUndefined() ? Value(QString()) : ns;
    });
    nodeProto->defineNative(vm, QStringLiteral("getNamespaceForPrefix"), [namespaceFor](Vm &vm, Value t, const Args &a) {
        XmlNode *n = asNode(t);
        if (!n)
            return Value();
        const Value ns = namespaceFor(vm, n, vm.toString(arg(a, 0)));
        return ns.isUndefined() ? Value::null() : ns;
    });
    nodeProto->defineNative(vm, QStringLiteral("getPrefixForNamespace"), [](Vm &vm, Value t, const Args &a) {
        XmlNode *n = asNode(t);
        const QString uri = vm.toString(arg(a, 0));
        for (XmlNode *p = n; p; p = p->parent) {
            if (!p->attributes)
                continue;
            for (const QString &k : p->attributes->enumerate(vm)) {
                if ((k == QLatin1String("xmlns") || k.startsWith(QLatin1String("xmlns:")))
                    && vm.toString(p->attributes->get(vm, k)) == uri)
                    return Value(k.size() > 6 ? k.mid(6) : QString());
            }
        }
        return Value::null();
    });
    nodeProto->defineNative(vm, QStringLiteral("hasChildNodes"), [](Vm &, Value t, const Args &) {
        XmlNode *n = asNode(t);
        return Value(n && !n->children.empty());
    });
    // appendChild and insertBefore move a node that has a parent; a node never goes inside
    // itself or its own descendants.
    nodeProto->defineNative(vm, QStringLiteral("appendChild"), [](Vm &, Value t, const Args &a) {
        XmlNode *n = asNode(t), *c = asNode(arg(a, 0));
        if (!n || !c || c->isAncestorOf(n))
            return Value();
        c->detach();
        c->parent = n;
        n->children.push_back(c);
        return Value();
    });
    nodeProto->defineNative(vm, QStringLiteral("insertBefore"), [](Vm &, Value t, const Args &a) {
        XmlNode *n = asNode(t), *c = asNode(arg(a, 0)), *before = asNode(arg(a, 1));
        if (!n || !c || !before || before->parent != n || c == before || c->isAncestorOf(n))
            return Value();
        c->detach();
        const int i = before->indexInParent();
        c->parent = n;
        n->children.insert(n->children.begin() + i, c);
        return Value();
    });
    nodeProto->defineNative(vm, QStringLiteral("removeNode"), [](Vm &, Value t, const Args &) {
        if (XmlNode *n = asNode(t))
            n->detach();
        return Value();
    });
    nodeProto->defineNative(vm, QStringLiteral("cloneNode"), [](Vm &vm, Value t, const Args &a) {
        XmlNode *n = asNode(t);
        if (!n)
            return Value();
        const bool deep = vm.toBool(arg(a, 0));
        std::function<XmlNode *(XmlNode *, int)> clone = [&](XmlNode *src, int depth) {
            XmlNode *c = newNode(vm, src->proto(), src->type, src->type == 1 ? src->name : src->value);
            c->name = src->name;
            c->value = src->value;
            for (const QString &k : src->attributes->enumerate(vm))
                c->attributes->set(vm, k, src->attributes->get(vm, k));
            if (deep && depth < 256)
                for (XmlNode *ch : src->children) {
                    XmlNode *cc = clone(ch, depth + 1);
                    cc->parent = c;
                    c->children.push_back(cc);
                }
            return c;
        };
        return Value(static_cast<Object *>(clone(n, 0)));
    });
    nodeProto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        XmlNode *n = asNode(t);
        return n ? Value(nodeText(vm, n)) : Value();
    });
    hideAll(vm, nodeProto);

    // XML(text): a document (a node without a name) holding what the text parses to.
    NativeFunction *xmlCtor = nullptr;
    Object *xmlProto = defineClass(vm, vm.global, QStringLiteral("XML"), [](Vm &, Value, const Args &) { return Value(); }, &xmlCtor);
    xmlProto->setProto(nodeProto);
    vm.lib->xmlProto = xmlProto;
    xmlCtor->construct = [](Vm &vm, Value, const Args &a) {
        XmlNode *doc = newNode(vm, vm.lib->xmlProto, 1, Value::null());
        if (!a.isEmpty() && !a[0].isNullish())
            vm.callMethod(Value(static_cast<Object *>(doc)), QStringLiteral("parseXML"), {a[0]});
        return Value(static_cast<Object *>(doc));
    };
    xmlProto->defineNative(vm, QStringLiteral("parseXML"), [](Vm &vm, Value t, const Args &a) {
        XmlNode *doc = asNode(t);
        if (!doc)
            return Value();
        for (XmlNode *c : doc->children)
            c->parent = nullptr;
        doc->children.clear();
        const bool ignoreWhite = vm.toBool(doc->get(vm, QStringLiteral("ignoreWhite")));
        const int status = parseInto(vm, doc, vm.toString(arg(a, 0)), ignoreWhite, doc);
        doc->set(vm, QStringLiteral("status"), Value(double(status)));
        return Value();
    });
    xmlProto->defineNative(vm, QStringLiteral("createElement"), [](Vm &vm, Value, const Args &a) {
        return Value(static_cast<Object *>(newNode(vm, vm.lib->xmlNodeProto, 1, Value(vm.toString(arg(a, 0))))));
    });
    xmlProto->defineNative(vm, QStringLiteral("createTextNode"), [](Vm &vm, Value, const Args &a) {
        return Value(static_cast<Object *>(newNode(vm, vm.lib->xmlNodeProto, 3, Value(vm.toString(arg(a, 0))))));
    });
    xmlProto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        XmlNode *n = asNode(t);
        if (!n)
            return Value();
        QString head;
        for (const char *decl : {"xmlDecl", "docTypeDecl"}) {
            const Value d = n->get(vm, QString::fromLatin1(decl));
            if (!d.isNullish())
                head += vm.toString(d);
        }
        return Value(head + nodeText(vm, n));
    });
    // Nothing is sent or fetched over the network.
    for (const char *name : {"send", "sendAndLoad", "load"})
        xmlProto->defineNative(vm, QString::fromLatin1(name), [](Vm &, Value, const Args &) { return Value(false); });
    xmlProto->defineNative(vm, QStringLiteral("getBytesLoaded"), [](Vm &, Value, const Args &) { return Value(); });
    xmlProto->defineNative(vm, QStringLiteral("getBytesTotal"), [](Vm &, Value, const Args &) { return Value(); });
    xmlProto->defineNative(vm, QStringLiteral("addRequestHeader"), [](Vm &, Value, const Args &) { return Value(); });
    xmlProto->defineOwn(vm, QStringLiteral("contentType"), Value(QStringLiteral("application/x-www-form-urlencoded")));
    xmlProto->defineOwn(vm, QStringLiteral("ignoreWhite"), Value(false));
    xmlProto->defineOwn(vm, QStringLiteral("loaded"), Value());
    xmlProto->defineOwn(vm, QStringLiteral("status"), Value(0.0));
    xmlProto->defineOwn(vm, QStringLiteral("xmlDecl"), Value());
    xmlProto->defineOwn(vm, QStringLiteral("docTypeDecl"), Value());
    hideAll(vm, xmlProto);
}

} // namespace swf::avm1::lib

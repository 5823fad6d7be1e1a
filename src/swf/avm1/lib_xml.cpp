// XML and XMLNode: a document tree scripts build, walk and print, and the parser that makes
// one from text. Nothing is fetched from the network.
#include "swf/avm1/lib.h"

#include <algorithm>

namespace swf::avm1::lib {

namespace {

// One node of a document: its kind, name or text, attributes and place in the tree. The
// node itself is the script object that carries this state.
struct XmlData : LoadProgress {
    // Tree links are kept as script objects, not as XmlData pointers; dataOf turns one back into
    // node state when the tree is walked.
    Object *self = nullptr;
    int type = 1; // 1 element, 3 text
    Value name;   // null for text and for the document itself
    Value value;  // null for elements
    Object *attributes = nullptr;
    // In document order. This list is what the code works from; childArray is only a copy of it
    // for scripts, so whatever changes the list has to call syncChildArray afterwards.
    std::vector<Object *> children;
    // Null for a document, a new node or a removed one. It must agree with the parent's children
    // list: a node that names a parent is expected to be found there by indexInParent.
    Object *parent = nullptr;
    // The childNodes array scripts see: one array per node, rewritten whenever the node's
    // children change, so a script holding it sees the change (and loses what it pushed).
    ArrayObject *childArray = nullptr;

    // Hands every object this node refers to on to `mark`, up the tree as well as down. A new
    // field that can hold a script object needs to be added here too.
    void trace(const std::function<void(Object *)> &mark) override
    {
        for (Object *o : {self, attributes, parent, static_cast<Object *>(childArray)})
            if (o)
                mark(o);
        for (Object *c : children)
            mark(c);
        for (const Value *v : {&name, &value})
            if (Object *o = v->asObject())
                mark(o);
    }
};

// Null gives null, so code can write dataOf(n->parent) for a node without a parent and test the
// result once.
XmlData *dataOf(Object *o) { return o ? o->data<XmlData>() : nullptr; }
XmlData *asNode(const Value &v) { return dataOf(v.asObject()); }

// Refills the same array object instead of making a new one, so references held by scripts stay
// current. Until childNodes is first read there is no array and nothing to do.
void syncChildArray(XmlData *n)
{
    if (!n->childArray)
        return;
    n->childArray->setLength(0);
    for (Object *c : n->children)
        n->childArray->push(Value(c));
}

// Finds the node by identity, comparing object pointers from the front. Answers -1 when there is
// no parent, which the callers test for.
int indexInParent(XmlData *n)
{
    XmlData *p = dataOf(n->parent);
    if (!p)
        return -1;
    for (size_t i = 0; i < p->children.size(); ++i)
        if (p->children[i] == n->self)
            return int(i);
    return -1;
}

// Takes the node out of its parent's list and clears its parent link; its own children stay with
// it. A node without a parent is left as it is.
void detach(XmlData *n)
{
    if (XmlData *p = dataOf(n->parent)) {
        if (const int i = indexInParent(n); i >= 0) {
            p->children.erase(p->children.begin() + i);
            syncChildArray(p);
        }
    }
    // Cleared last, because the lookup of the parent and indexInParent both read it.
    n->parent = nullptr;
}

// The child must already be detached, or it would stay in its old parent's list as well. The
// position is clamped: among 3 children, 7 becomes 3 (append) and -1 becomes 0.
void insertChild(XmlData *parent, XmlData *child, int at)
{
    child->parent = parent->self;
    at = std::clamp(at, 0, int(parent->children.size()));
    parent->children.insert(parent->children.begin() + at, child->self);
    syncChildArray(parent);
}

// The walk starts at `n` itself, so a node counts as its own ancestor. That is how appendChild and
// insertBefore refuse to put a node inside itself with this one test.
bool isAncestorOf(XmlData *a, XmlData *n)
{
    // The step limit makes the walk end even if the parent links were ever to form a loop.
    for (int guard = 0; n && guard < 100000; ++guard, n = dataOf(n->parent))
        if (n == a)
            return true;
    return false;
}

// Makes `o` a node: what the XMLNode and XML constructors do to the object `new` made.
XmlData *attachNode(Vm &vm, Object *o, int type, const Value &nameOrValue)
{
    auto d = std::make_unique<XmlData>();
    // The raw pointer stays good after the move below: ownership passes to the object's hostData,
    // but the state itself does not change place.
    XmlData *n = d.get();
    n->self = o;
    n->type = type;
    // Text nodes get an attributes object too. cloneTree reads it without a null check, whatever
    // the node's type.
    n->attributes = vm.newObject();
    if (type == 1) {
        n->name = nameOrValue;
        n->value = Value::null();
    } else {
        n->name = Value::null();
        n->value = nameOrValue;
    }
    o->hostData = std::move(d);
    return n;
}

// Nodes the player makes itself (parsed, created, cloned) take whatever XMLNode.prototype
// is when they are made, so a movie that replaces it gets its own methods on them.
XmlData *newNode(Vm &vm, int type, const Value &nameOrValue)
{
    // The prototype stored at install time is only the fallback, for when the constructor's
    // `prototype` property no longer holds an object.
    Object *proto = vm.lib->xmlNodeProto;
    if (vm.lib->xmlNodeCtor)
        if (Object *p = vm.lib->xmlNodeCtor->get(vm, QStringLiteral("prototype")).asObject())
            proto = p;
    Object *o = vm.newObject();
    o->setProto(proto);
    return attachNode(vm, o, type, nameOrValue);
}

// Works in one pass over the input, so the '&' of an entity just written is not escaped again:
// a<b&c becomes a&lt;b&amp;c. Used for text and for attribute values; names are printed as they
// are.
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
            // The entity needs at least one character between '&' and ';' and at most nine. The
            // longest code point in hex, &#x10FFFF;, has its ';' nine places after the '&' and
            // still fits.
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
                    // "#x41" is read from its third character in base 16 and "#65" from its second
                    // in base 10; both give 65, the letter A. Digits that do not parse leave `ok`
                    // false.
                    const uint code = ent.size() > 1 && (ent[1] == u'x' || ent[1] == u'X') ? ent.mid(2).toUInt(&ok, 16)
                                                                                             : ent.mid(1).toUInt(&ok, 10);
                    // Zero and numbers past the last Unicode code point, 0x10FFFF, are not
                    // converted. Code points above 0xFFFF become two QChars, which fromUcs4 takes
                    // care of.
                    if (ok && code > 0 && code < 0x110000)
                        rep = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                }
                // An empty replacement means the entity was not recognised: only the '&' is copied
                // below, and the following characters are then scanned as ordinary text.
                if (!rep.isEmpty()) {
                    out += rep;
                    // The loop's ++i then steps past the ';'. The replacement is not scanned
                    // again, so "&amp;lt;" becomes "&lt;" and not "<".
                    i = semi;
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

// Prints a node and everything under it, children first, then wraps them in the node's own tag.
// Nodes more than 256 levels below the starting one print as nothing, which bounds the recursion.
QString nodeText(Vm &vm, XmlData *n, int depth = 0)
{
    if (depth > 256)
        return QString();
    if (n->type != 1)
        return escape(vm.toString(n->value));
    QString inner;
    for (Object *c : n->children)
        if (XmlData *cd = dataOf(c))
            inner += nodeText(vm, cd, depth + 1);
    // A node without a name, such as the document, prints only its children: no tag, and no
    // attributes either.
    if (n->name.isNullish())
        return inner;
    const QString name = vm.toString(n->name);
    QString out = QLatin1Char('<') + name;
    if (n->attributes)
        for (const QString &k : n->attributes->enumerate(vm))
            out += QLatin1Char(' ') + k + QStringLiteral("=\"") + escape(vm.toString(n->attributes->get(vm, k))) + QLatin1Char('"');
    // The list is tested, not the printed text: an element b without children prints <b />, while
    // one holding an empty text node prints <b></b>.
    if (n->children.empty())
        return out + QStringLiteral(" />");
    return out + QLatin1Char('>') + inner + QStringLiteral("</") + name + QLatin1Char('>');
}

// Parses `text` into `doc`'s children. Answers the status the player reports: 0 when well
// formed, else the first problem met (the tree keeps what was read before it).
int parseInto(Vm &vm, XmlData *doc, const QString &text, bool ignoreWhite)
{
    Object *docObj = doc->self;
    int status = 0;
    // The innermost open element, under which new nodes are placed. The parent links serve as the
    // stack of open elements, so nesting in the text costs no recursion here.
    XmlData *cur = doc;
    int i = 0;
    const int n = int(text.size());
    // Does not call syncChildArray: a node fresh from newNode has no array yet, and the document's
    // own is brought up to date once at the end. New nodes have no parent, so no detach is needed.
    auto append = [&](XmlData *child) {
        child->parent = cur->self;
        cur->children.push_back(child->self);
    };
    auto addText = [&](const QString &raw, bool cdata) {
        if (raw.isEmpty())
            return;
        // Trimming is only for the test; text that has anything else in it keeps its surrounding
        // white space. CDATA is kept even when blank.
        if (ignoreWhite && !cdata && raw.trimmed().isEmpty())
            return;
        // CDATA content is taken literally: a&amp;b stays so inside it, but becomes a&b in
        // ordinary text.
        append(newNode(vm, 3, Value(cdata ? raw : unescape(raw))));
    };
    // Each round adds the text before the next '<' and then reads one piece of markup. A branch
    // either moves `i` past what it read or sets a negative status and leaves the loop.
    while (i < n) {
        const int lt = int(text.indexOf(QLatin1Char('<'), i));
        if (lt < 0) {
            addText(text.mid(i), false);
            break;
        }
        addText(text.mid(i, lt - i), false);
        i = lt;
        // Comments and CDATA also begin with "<!", so they must be tested before the general "<!"
        // branch, which would end them at their first '>'.
        if (text.mid(i, 4) == QLatin1String("<!--")) {
            // The search begins after the opening four characters, so the dashes of "<!--" cannot
            // count as part of the closing "-->".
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
            // Declarations are joined in the order they are read, whereas a later "<!" declaration
            // replaces docTypeDecl.
            const Value prev = docObj->get(vm, QStringLiteral("xmlDecl"));
            docObj->set(vm, QStringLiteral("xmlDecl"), Value(prev.isString() ? prev.asString() + decl : decl));
            i = end + 2;
        } else if (text.mid(i, 2) == QLatin1String("<!")) {
            const int end = int(text.indexOf(QLatin1Char('>'), i + 2));
            if (end < 0) { status = -4; break; }
            docObj->set(vm, QStringLiteral("docTypeDecl"), Value(text.mid(i, end + 1 - i)));
            i = end + 1;
        } else if (text.mid(i, 2) == QLatin1String("</")) {
            const int end = int(text.indexOf(QLatin1Char('>'), i + 2));
            if (end < 0) { status = -6; break; }
            const QString name = text.mid(i + 2, end - i - 2).trimmed();
            // A closing tag must name the innermost open element. With cur at the document nothing
            // is open; that is tested first, so the document's null name is never compared.
            if (cur == doc || vm.toString(cur->name) != name) {
                status = -10;
                break;
            }
            // An element is appended before it becomes `cur`, so it has a parent to go back to.
            cur = dataOf(cur->parent);
            i = end + 1;
        } else {
            // A start tag: name, attributes, and "/>" when it has no content.
            int j = i + 1;
            // Stopping at '/' lets <br/> give the name "br" without a space before the slash.
            while (j < n && !text[j].isSpace() && text[j] != u'>' && text[j] != u'/')
                ++j;
            const QString name = text.mid(i + 1, j - i - 1);
            if (name.isEmpty()) { status = -6; break; }
            XmlData *el = newNode(vm, 1, Value(name));
            bool closed = false, bad = false;
            // One attribute per round, until '>' or "/>" ends the tag. White space is allowed
            // around '=', and the value has to be quoted.
            while (true) {
                while (j < n && text[j].isSpace())
                    ++j;
                if (j >= n) { bad = true; break; }
                if (text[j] == u'>') { ++j; break; }
                // A '/' that is not followed by '>' falls through to the attribute code, where it
                // gives an empty name and so marks the tag as bad.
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
                // Looks for the same quote that opened the value, so the other kind may appear
                // inside it.
                const int close = int(text.indexOf(q, k + 1));
                if (close < 0) { status = -8; bad = true; break; }
                // The first of two attributes of one name is the one kept.
                if (!el->attributes->findOwn(vm, attr))
                    el->attributes->set(vm, attr, Value(unescape(text.mid(k + 1, close - k - 1))));
                j = close + 1;
            }
            // The element has not been appended yet, so a tag that breaks off leaves nothing of
            // itself in the tree. Status -8, for a value without its closing quote, is kept; other
            // faults in a tag give -6.
            if (bad) {
                if (status == 0)
                    status = -6;
                break;
            }
            // Elements with an id are listed in the document's idMap under it.
            if (el->attributes->findOwn(vm, QStringLiteral("id"))) {
                // The map is made when the first id is met and is reused if the document already
                // has one.
                Value map = docObj->get(vm, QStringLiteral("idMap"));
                if (!map.isObject()) {
                    map = Value(vm.newObject());
                    docObj->set(vm, QStringLiteral("idMap"), map);
                }
                // When two elements share an id, the later one replaces the earlier in the map.
                map.asObject()->set(vm, vm.toString(el->attributes->get(vm, QStringLiteral("id"))), Value(el->self));
            }
            // Must come before `cur` changes, since append places the node under `cur`. An element
            // closed by "/>" never becomes `cur`.
            append(el);
            if (!closed)
                cur = el;
            i = j;
        }
    }
    // Elements left open at the end of the text: after <a><b></b> `cur` is still a, giving -9. An
    // earlier problem keeps its own status.
    if (status == 0 && cur != doc)
        status = -9;
    syncChildArray(doc);
    return status;
}

Value nodeOrNull(Object *n) { return n ? Value(n) : Value::null(); }

// Namespace declarations: every attribute whose name begins with "xmlns" declares one. The
// prefix is what follows "xmlns:"; any other spelling ("xmlns", "xmlns:", "xmlnsfoo")
// declares the default namespace. On one node the first declaration of a prefix counts; up
// the tree the nearest node that declares it.
bool declaration(const QString &attr, QString *prefix)
{
    // For "xmlns:f" the prefix is what starts at index 6, "f". For "xmlns:" that is empty, which
    // compares equal to the null string given for "xmlns".
    if (!attr.startsWith(QLatin1String("xmlns")))
        return false;
    *prefix = attr.size() > 5 && attr[5] == u':' ? attr.mid(6) : QString();
    return true;
}

// Walks from the node to the root and answers the first matching declaration. Undefined means none
// was found; namespaceURI turns that into an empty string and getNamespaceForPrefix into null.
Value namespaceFor(Vm &vm, XmlData *n, const QString &prefix)
{
    for (int guard = 0; n && guard < 100000; ++guard, n = dataOf(n->parent)) {
        if (!n->attributes)
            continue;
        for (const Property &p : n->attributes->ownProperties()) {
            QString declared;
            if (declaration(p.name, &declared) && declared == prefix)
                return n->attributes->get(vm, p.name);
        }
    }
    return Value();
}

// The reverse lookup, by value. An empty string means the default namespace has this URI; null
// means nothing declares it.
Value prefixFor(Vm &vm, XmlData *n, const QString &uri)
{
    for (int guard = 0; n && guard < 100000; ++guard, n = dataOf(n->parent)) {
        if (!n->attributes)
            continue;
        for (const Property &p : n->attributes->ownProperties()) {
            QString declared;
            if (declaration(p.name, &declared) && vm.toString(n->attributes->get(vm, p.name)) == uri)
                return Value(declared);
        }
    }
    return Value::null();
}

// "a:b" gives "a". A name without a colon gives an empty string, which namespaceFor then matches
// against the default namespace.
QString prefixOf(Vm &vm, XmlData *n)
{
    const QString name = n && n->type == 1 && !n->name.isNullish() ? vm.toString(n->name) : QString();
    const int colon = int(name.indexOf(QLatin1Char(':')));
    return colon >= 0 ? name.left(colon) : QString();
}

// Answers a copy without a parent. When `deep` is set the children are copied too, down to 256
// levels below the starting node.
Object *cloneTree(Vm &vm, XmlData *src, bool deep, int depth)
{
    XmlData *c = newNode(vm, src->type, src->type == 1 ? src->name : src->value);
    // Replaces the prototype newNode chose, so the copy keeps the methods its source has.
    c->self->setProto(src->self->proto());
    // Both are copied because newNode fills only the one that fits the type, while scripts can
    // assign nodeName and nodeValue on either kind of node.
    c->name = src->name;
    c->value = src->value;
    // The copy has its own attributes object, so changing an attribute on one node does not show
    // on the other.
    for (const QString &k : src->attributes->enumerate(vm))
        c->attributes->set(vm, k, src->attributes->get(vm, k));
    if (deep && depth < 256) {
        for (Object *ch : src->children)
            if (XmlData *cd = dataOf(ch)) {
                // Linked by hand instead of through insertChild: the copy is new, so there is no
                // old parent to leave and no childArray to refresh.
                XmlData *cc = dataOf(cloneTree(vm, cd, true, depth + 1));
                cc->parent = c->self;
                c->children.push_back(cc->self);
            }
    }
    return c->self;
}

} // namespace

void installXml(Vm &vm)
{
    // XMLNode(type, text): an element named `text` (type 1) or a text node holding it. The
    // constructor makes `this` a node, so a script's subclass calling super() gets one too.
    NativeFunction *nodeCtor = nullptr;
    Object *nodeProto = defineClass(vm, vm.global, QStringLiteral("XMLNode"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        // An object that already carries host data is left alone, so running the constructor on it
        // again does not throw its tree away.
        if (!o || o->hostData)
            return Value();
        // Any type but 1 makes a text node: new XMLNode(2, "x") has nodeType 3.
        const int type = clampToInt(vm.toNumber(arg(a, 0)));
        attachNode(vm, o, type == 1 ? 1 : 3, a.size() > 1 ? Value(vm.toString(a[1])) : Value());
        return Value();
    }, &nodeCtor);
    // newNode reads both: the constructor for its current prototype, this one as the fallback.
    vm.lib->xmlNodeProto = nodeProto;
    vm.lib->xmlNodeCtor = nodeCtor;
    auto getter = [&vm, nodeProto](const char *name, NativeFunction::Fn fn, NativeFunction::Fn set = {}) {
        defineAccessor(vm, nodeProto, QString::fromLatin1(name), std::move(fn), std::move(set));
    };
    // As with most accessors here, reading from an object that is not a node gives undefined.
    getter("nodeType", [](Vm &, Value t, const Args &) { XmlData *n = asNode(t); return n ? Value(double(n->type)) : Value(); });
    // Assigning undefined to a node's name leaves it as it was; null takes the name away.
    getter("nodeName", [](Vm &, Value t, const Args &) { XmlData *n = asNode(t); return n ? n->name : Value(); },
           [](Vm &vm, Value t, const Args &a) {
               if (XmlData *n = asNode(t); n && !arg(a, 0).isUndefined())
                   n->name = arg(a, 0).isNull() ? Value::null() : Value(vm.toString(arg(a, 0)));
               return Value();
           });
    getter("nodeValue", [](Vm &, Value t, const Args &) { XmlData *n = asNode(t); return n ? n->value : Value(); },
           [](Vm &vm, Value t, const Args &a) {
               // An element accepts a value too, but nodeText prints values only for nodes that
               // are not of type 1.
               if (XmlData *n = asNode(t))
                   n->value = arg(a, 0).isNullish() ? Value::null() : Value(vm.toString(arg(a, 0)));
               return Value();
           });
    getter("attributes", [](Vm &, Value t, const Args &) { XmlData *n = asNode(t); return n && n->attributes ? Value(n->attributes) : Value(); },
           [](Vm &, Value t, const Args &a) {
               // The node takes the object itself, not a copy, so later changes to it show in the
               // node. Anything but an object is ignored, which keeps `attributes` from becoming
               // null.
               if (XmlData *n = asNode(t); n && arg(a, 0).asObject())
                   n->attributes = arg(a, 0).asObject();
               return Value();
           });
    getter("parentNode", [](Vm &, Value t, const Args &) { XmlData *n = asNode(t); return n ? nodeOrNull(n->parent) : Value(); });
    getter("firstChild", [](Vm &, Value t, const Args &) {
        XmlData *n = asNode(t);
        return n ? nodeOrNull(n->children.empty() ? nullptr : n->children.front()) : Value();
    });
    getter("lastChild", [](Vm &, Value t, const Args &) {
        XmlData *n = asNode(t);
        return n ? nodeOrNull(n->children.empty() ? nullptr : n->children.back()) : Value();
    });
    getter("nextSibling", [](Vm &, Value t, const Args &) {
        XmlData *n = asNode(t);
        if (!n)
            return Value();
        const int i = indexInParent(n);
        XmlData *p = dataOf(n->parent);
        return nodeOrNull(p && i >= 0 && i + 1 < int(p->children.size()) ? p->children[size_t(i) + 1] : nullptr);
    });
    getter("previousSibling", [](Vm &, Value t, const Args &) {
        XmlData *n = asNode(t);
        if (!n)
            return Value();
        const int i = indexInParent(n);
        // An index above 0 already proves there is a parent, so it needs no check of its own.
        return nodeOrNull(i > 0 ? dataOf(n->parent)->children[size_t(i) - 1] : nullptr);
    });
    getter("childNodes", [](Vm &vm, Value t, const Args &) {
        XmlData *n = asNode(t);
        if (!n)
            return Value();
        // Made on the first read and the same object from then on; syncChildArray keeps it up to
        // date afterwards.
        if (!n->childArray) {
            n->childArray = vm.newArray();
            syncChildArray(n);
        }
        return Value(static_cast<Object *>(n->childArray));
    });
    getter("prefix", [](Vm &vm, Value t, const Args &) {
        XmlData *n = asNode(t);
        if (!n || n->type != 1 || n->name.isNullish())
            return Value::null();
        return Value(prefixOf(vm, n));
    });
    getter("localName", [](Vm &vm, Value t, const Args &) {
        XmlData *n = asNode(t);
        if (!n || n->type != 1 || n->name.isNullish())
            return Value::null();
        const QString name = vm.toString(n->name);
        // Without a colon indexOf gives -1, so the name is taken from 0, whole; "a:b" is taken
        // from 2, giving "b".
        return Value(name.mid(int(name.indexOf(QLatin1Char(':'))) + 1));
    });
    getter("namespaceURI", [](Vm &vm, Value t, const Args &) {
        XmlData *n = asNode(t);
        if (!n || n->type != 1 || n->name.isNullish())
            return Value::null();
        const Value ns = namespaceFor(vm, n, prefixOf(vm, n));
        return ns.isUndefined() ? Value(QString()) : ns;
    });
    nodeProto->defineNative(vm, QStringLiteral("getNamespaceForPrefix"), [](Vm &vm, Value t, const Args &a) {
        XmlData *n = asNode(t);
        if (!n)
            return Value();
        const Value ns = namespaceFor(vm, n, vm.toString(arg(a, 0)));
        return ns.isUndefined() ? Value::null() : ns;
    });
    nodeProto->defineNative(vm, QStringLiteral("getPrefixForNamespace"), [](Vm &vm, Value t, const Args &a) {
        XmlData *n = asNode(t);
        return n ? prefixFor(vm, n, vm.toString(arg(a, 0))) : Value();
    });
    nodeProto->defineNative(vm, QStringLiteral("hasChildNodes"), [](Vm &, Value t, const Args &) {
        XmlData *n = asNode(t);
        return Value(n && !n->children.empty());
    });
    // appendChild and insertBefore move a node that has a parent; a node never goes inside
    // itself or its own descendants. Appending a node to the parent it already has leaves
    // it where it is.
    nodeProto->defineNative(vm, QStringLiteral("appendChild"), [](Vm &, Value t, const Args &a) {
        XmlData *n = asNode(t), *c = asNode(arg(a, 0));
        if (!n || !c || isAncestorOf(c, n) || c->parent == n->self)
            return Value();
        detach(c);
        insertChild(n, c, int(n->children.size()));
        return Value();
    });
    nodeProto->defineNative(vm, QStringLiteral("insertBefore"), [](Vm &, Value t, const Args &a) {
        XmlData *n = asNode(t), *c = asNode(arg(a, 0)), *before = asNode(arg(a, 1));
        // `before` must be a child of this node. It cannot be the moved node itself, since
        // detaching that would take away the place to insert at.
        if (!n || !c || !before || before->parent != n->self || c == before || isAncestorOf(c, n))
            return Value();
        detach(c);
        // The index is looked up after detach because removing `c` may shift it. Moving c in [c,
        // x, before]: `before` goes from 2 to 1, and inserting at 1 gives [x, c, before].
        insertChild(n, c, indexInParent(before));
        return Value();
    });
    nodeProto->defineNative(vm, QStringLiteral("removeNode"), [](Vm &, Value t, const Args &) {
        if (XmlData *n = asNode(t))
            detach(n);
        return Value();
    });
    nodeProto->defineNative(vm, QStringLiteral("cloneNode"), [](Vm &vm, Value t, const Args &a) {
        XmlData *n = asNode(t);
        return n ? Value(cloneTree(vm, n, vm.toBool(arg(a, 0)), 0)) : Value();
    });
    nodeProto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        XmlData *n = asNode(t);
        return n ? Value(nodeText(vm, n)) : Value();
    });
    hideAll(vm, nodeProto);

    // XML(text): a document (a node without a name) holding what the text parses to.
    Object *xmlProto = defineClass(vm, vm.global, QStringLiteral("XML"), [](Vm &vm, Value t, const Args &a) {
        Object *o = t.asObject();
        if (!o || o->hostData)
            return Value();
        attachNode(vm, o, 1, Value::null());
        // Called by name on the object, so a parseXML that a script has put in its place is the
        // one that runs. Null or undefined leaves the document empty.
        if (!a.isEmpty() && !a[0].isNullish())
            vm.callMethod(t, QStringLiteral("parseXML"), {a[0]});
        return Value();
    });
    // Documents inherit the node methods and accessors this way; the toString defined below takes
    // the place of the node's.
    xmlProto->setProto(nodeProto);
    vm.lib->xmlProto = xmlProto;
    xmlProto->defineNative(vm, QStringLiteral("parseXML"), [](Vm &vm, Value t, const Args &a) {
        XmlData *doc = asNode(t);
        if (!doc)
            return Value();
        // The old top nodes lose their parent but keep their own subtrees, for scripts that still
        // hold them. The childNodes array is refreshed at the end of parseInto.
        for (Object *c : doc->children)
            if (XmlData *cd = dataOf(c))
                cd->parent = nullptr;
        doc->children.clear();
        // Read at each parse, so a script has to set it before calling parseXML; the prototype's
        // default is false.
        const bool ignoreWhite = vm.toBool(doc->self->get(vm, QStringLiteral("ignoreWhite")));
        const int status = parseInto(vm, doc, vm.toString(arg(a, 0)), ignoreWhite);
        doc->self->set(vm, QStringLiteral("status"), Value(double(status)));
        return Value();
    });
    xmlProto->defineNative(vm, QStringLiteral("createElement"), [](Vm &vm, Value, const Args &a) {
        // The new node belongs to no tree until a script appends it, and `this` plays no part in
        // making it.
        return Value(newNode(vm, 1, Value(vm.toString(arg(a, 0))))->self);
    });
    xmlProto->defineNative(vm, QStringLiteral("createTextNode"), [](Vm &vm, Value, const Args &a) {
        return Value(newNode(vm, 3, Value(vm.toString(arg(a, 0))))->self);
    });
    xmlProto->defineNative(vm, QStringLiteral("toString"), [](Vm &vm, Value t, const Args &) {
        XmlData *n = asNode(t);
        if (!n)
            return Value();
        // The declarations are properties of the document, not nodes, so they are put in front
        // here: xmlDecl first, whatever their order in the parsed text.
        QString head;
        for (const char *decl : {"xmlDecl", "docTypeDecl"}) {
            const Value d = n->self->get(vm, QString::fromLatin1(decl));
            if (!d.isNullish())
                head += vm.toString(d);
        }
        return Value(head + nodeText(vm, n));
    });
    // Loading (load, onData, getBytesLoaded...) is added by the loader's part of the library.
    xmlProto->defineOwn(vm, QStringLiteral("contentType"), Value(QStringLiteral("application/x-www-form-urlencoded")));
    // Defaults on the prototype, read by documents that have not set their own. parseXML stores
    // its status on the document itself, so one document's result does not show on another.
    xmlProto->defineOwn(vm, QStringLiteral("ignoreWhite"), Value(false));
    xmlProto->defineOwn(vm, QStringLiteral("loaded"), Value());
    xmlProto->defineOwn(vm, QStringLiteral("status"), Value(0.0));
    xmlProto->defineOwn(vm, QStringLiteral("xmlDecl"), Value());
    xmlProto->defineOwn(vm, QStringLiteral("docTypeDecl"), Value());
    hideAll(vm, xmlProto);
}

} // namespace swf::avm1::lib

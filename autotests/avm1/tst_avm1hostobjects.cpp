// The player's host objects as scripts use them: XML documents, bitmaps and filters, the
// stage and system objects. Each family runs small scripts built in code.
#include "script.h"

#include <QtTest>

using namespace avm1test;

class TestAvm1HostObjects : public QObject {
    Q_OBJECT
private slots:
    void xml_data();
    void xml();
};

void TestAvm1HostObjects::xml_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");
    auto row = [](const char *name, const Asm &a, const QStringList &expected) {
        QTest::newRow(name) << a.bytes() << expected;
    };

    row("childNodes is one array that follows the children",
        Asm().append(let("x", make("XML", {str("<r><a/><b/></r>")})))
            .append(let("kids", path("x.firstChild.childNodes")))
            .append(discard(call(path("x.firstChild"), "appendChild", {call(path("x"), "createElement", {str("c")})})))
            .append(traceOf(path("kids")))
            .append(discard(call(path("kids"), "push", {call(path("x"), "createElement", {str("pushed")})})))
            .append(traceOf(path("kids.length")))
            .append(discard(call(path("x.firstChild"), "appendChild", {call(path("x"), "createElement", {str("e")})})))
            .append(traceOf(path("kids")))
            .append(traceOf(same(path("kids"), path("x.firstChild.childNodes")))),
        {"<a />,<b />,<c />", "4", "<a />,<b />,<c />,<e />", "true"});

    row("appendChild moves a node, but not into its own parent or below itself",
        Asm().append(let("x", make("XML", {str("<a/><b/><c><d/></c>")})))
            .append(discard(call(path("x"), "appendChild", {path("x.firstChild")})))
            .append(traceOf(path("x")))
            .append(discard(call(path("x"), "appendChild", {path("x.lastChild.firstChild")})))
            .append(traceOf(path("x")))
            .append(traceOf(member(path("x.lastChild.previousSibling"), "nodeName")))
            .append(let("c", path("x.firstChild")))
            .append(discard(call(path("c"), "appendChild", {path("x")})))
            .append(traceOf(path("x.childNodes.length"))),
        {"<a /><b /><c><d /></c>", "<a /><b /><c /><d />", "c", "4"});

    // Every attribute beginning with "xmlns" declares a namespace; only "xmlns:p" names a
    // prefix, the other spellings declare the default one, and the first one counts.
    row("namespace declarations",
        Asm().append(let("x", make("XML", {str("<p xmlnsfoo='u1' xmlns='u2' xmlns:='u4'><q:c xmlns:q='u3'><e/></q:c></p>")})))
            .append(traceOf(path("x.firstChild.namespaceURI")))
            .append(traceOf(call(path("x.firstChild"), "getPrefixForNamespace", {str("u2")})))
            .append(traceOf(call(path("x.firstChild"), "getPrefixForNamespace", {str("u4")})))
            .append(let("c", path("x.firstChild.firstChild")))
            .append(traceOf(path("c.namespaceURI")))
            .append(traceOf(path("c.prefix")))
            .append(traceOf(path("c.firstChild.namespaceURI")))
            .append(traceOf(call(path("c.firstChild"), "getNamespaceForPrefix", {str("q")})))
            .append(traceOf(call(path("c"), "getPrefixForNamespace", {str("u9")})))
            .append(traceOf(call(path("x.firstChild"), "getNamespaceForPrefix", {str("q")}))),
        {"u1", "", "", "u3", "q", "u1", "u3", "null", "null"});

    row("a document given a name prints as an element; undefined keeps the name",
        Asm().append(let("x", make("XML", {str("<a>t</a>")})))
            .append(setMember(path("x"), "nodeName", str("w")))
            .append(traceOf(path("x")))
            .append(setMember(path("x"), "nodeName", undef()))
            .append(traceOf(path("x")))
            .append(setMember(path("x"), "nodeName", null()))
            .append(traceOf(path("x"))),
        {"<w><a>t</a></w>", "<w><a>t</a></w>", "<a>t</a>"});

    row("nodes the player makes take XMLNode.prototype as it is then",
        Asm().append(let("p", make("Object")))
            .append(setMember(path("p"), "__proto__", path("XMLNode.prototype")))
            .append(setMember(path("p"), "hello", str("hi")))
            .append(setMember(path("XMLNode"), "prototype", path("p")))
            .append(let("x", make("XML", {str("<a/>")})))
            .append(traceOf(path("x.firstChild.hello")))
            .append(traceOf(path("x.firstChild.nodeName")))
            .append(traceOf(member(call(path("x"), "createTextNode", {str("t")}), "hello"))),
        {"hi", "a", "hi"});

    row("the constructor makes any object a document",
        Asm().append(let("o", make("Object")))
            .append(setMember(path("o"), "__proto__", path("XML.prototype")))
            .append(discard(call(path("XML"), "call", {path("o"), str("<a><b/></a>")})))
            .append(traceOf(path("o.firstChild.firstChild.nodeName")))
            .append(traceOf(path("o.status"))),
        {"b", "0"});
}

void TestAvm1HostObjects::xml()
{
    QFETCH(QByteArray, code);
    QFETCH(QStringList, expected);
    Movie m;
    QCOMPARE(m.run(code), expected);
}

QTEST_GUILESS_MAIN(TestAvm1HostObjects)
#include "tst_avm1hostobjects.moc"

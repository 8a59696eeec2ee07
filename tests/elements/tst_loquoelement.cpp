// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoelement.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtTest/QTest>
#include <QtXml/QDomDocument>

using namespace Qt::StringLiterals;

namespace {

// The document must stay alive while the element is used, so it is kept by the caller.
QDomElement parse(QDomDocument &document, const QString &xml)
{
    // The second argument turns on namespace processing. Without it namespaceURI() would be empty
    // on the parsed elements, and the namespace tests would have nothing to compare.
    const bool parsed = document.setContent(xml, true);
    Q_UNUSED(parsed)
    return document.documentElement();
}

QByteArray write(const LoquoElement &element)
{
    return Loquo::Private::serializeXml(element);
}

// Builds an element that has neither a parent nor a DOM source, unlike those made from parse().
LoquoElement named(const QString &name)
{
    LoquoElement element;
    element.setTagName(name);
    return element;
}

} // namespace

class tst_LoquoElement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void namespaces();
    void textBeforeChildren();
    void attributes();
    void nullElement();
    void childLookup();
    void appendChild();
    void appendChildKeepsPosition();
    void appendAncestorIgnored();
    void removeChild();
    void childOutlivesParent();
    void explicitSharing();
    void sourceDomElement();
    void unparsableSource();
};

void tst_LoquoElement::roundTrip_data()
{
    // Each row gives the input and the exact bytes expected back. The output needn't equal the
    // input: quotes become double, and attributes come out sorted by name after xmlns, so node=''
    // id='1' is written as id, then node.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("empty") << u"<x xmlns='urn:x'/>"_s << QByteArray("<x xmlns=\"urn:x\"/>");
    QTest::newRow("no-namespace") << u"<x a='1'/>"_s << QByteArray("<x a=\"1\"/>");
    QTest::newRow("text-escaped") << u"<x xmlns='urn:x'>a &amp; b &lt;c&gt;</x>"_s
                                  << QByteArray("<x xmlns=\"urn:x\">a &amp; b &lt;c&gt;</x>");
    // Kept XML must not change: an attribute with an empty value stays.
    QTest::newRow("empty-attribute") << u"<x xmlns='urn:x' node='' id='1'/>"_s
                                     << QByteArray("<x xmlns=\"urn:x\" id=\"1\" node=\"\"/>");
    // The prefixed name has to survive as xml:lang, without a separate declaration for the xml
    // prefix.
    QTest::newRow("xml-lang") << u"<x xmlns='urn:x' xml:lang='de'>Hallo</x>"_s
                              << QByteArray("<x xmlns=\"urn:x\" xml:lang=\"de\">Hallo</x>");
    // CDATA is read as plain text and joined with the text after it, then escaped on writing; the
    // CDATA section itself isn't kept.
    QTest::newRow("cdata") << u"<x><![CDATA[<raw>]]> text</x>"_s << QByteArray("<x>&lt;raw&gt; text</x>");
    QTest::newRow("comment-dropped") << u"<x><!-- note -->t</x>"_s << QByteArray("<x>t</x>");
    // XEP-0199 example as an unknown payload
    QTest::newRow("nested") << u"<query xmlns='jabber:iq:version'><name>Exodus</name><version>0.7.0.4</version></query>"_s
                            << QByteArray("<query xmlns=\"jabber:iq:version\"><name>Exodus</name><version>0.7.0.4</version></query>");
}

void tst_LoquoElement::roundTrip()
{
    QFETCH(QString, xml);
    QFETCH(QByteArray, written);

    QDomDocument document;
    // The document is declared first, so it is still alive while the element is built from it.
    const LoquoElement element(parse(document, xml));
    QCOMPARE(write(element), written);
}

void tst_LoquoElement::namespaces()
{
    QDomDocument document;
    const QDomElement stanza = parse(document,
                                     u"<message xmlns='jabber:client'><a xmlns='urn:a'><b><c xmlns='urn:c'/></b></a></message>"_s);
    // Only the subtree under the stanza is taken; the stanza's own namespace, jabber:client, must
    // not leak into it.
    const LoquoElement a(stanza.firstChildElement());

    // A namespace is exposed as an attribute called xmlns, although the DOM reports it through
    // namespaceURI().
    QCOMPARE(a.attribute(u"xmlns"_s), u"urn:a"_s);
    const LoquoElement b = a.firstChildElement();
    QCOMPARE(b.tagName(), u"b"_s);
    // b has the same namespace as its parent, so no xmlns is recorded for it. c changes the
    // namespace and gets its own.
    QVERIFY(!b.attributeNames().contains(u"xmlns"_s));
    const LoquoElement c = b.firstChildElement();
    QCOMPARE(c.attribute(u"xmlns"_s), u"urn:c"_s);

    QCOMPARE(write(a), QByteArray("<a xmlns=\"urn:a\"><b><c xmlns=\"urn:c\"/></b></a>"));

    // Written back inside a stanza, the namespaces read as before.
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.writeStartElement(u"message"_s);
    writer.writeDefaultNamespace(u"jabber:client"_s);
    // The writer's default namespace is jabber:client at this point, so a has to declare urn:a
    // itself. b, written without a declaration, then falls under urn:a rather than jabber:client.
    a.toXml(&writer);
    writer.writeEndElement();
    QDomDocument reread;
    QVERIFY(reread.setContent(data, true));
    const QDomElement rereadA = reread.documentElement().firstChildElement();
    QCOMPARE(rereadA.namespaceURI(), u"urn:a"_s);
    // b carries no xmlns in the output and gets urn:a by inheritance.
    QCOMPARE(rereadA.firstChildElement().namespaceURI(), u"urn:a"_s);
    QCOMPARE(rereadA.firstChildElement().firstChildElement().namespaceURI(), u"urn:c"_s);
}

void tst_LoquoElement::textBeforeChildren()
{
    QDomDocument document;
    const LoquoElement element(parse(document, u"<a>one<b>inner</b>two</a>"_s));
    // The text runs on both sides of the child are joined into one value, "one" plus "two". Their
    // position relative to the child is lost, so mixed content is not reproduced exactly.
    QCOMPARE(element.value(), u"onetwo"_s);
    QCOMPARE(element.firstChildElement().value(), u"inner"_s);
    QCOMPARE(write(element), QByteArray("<a>onetwo<b>inner</b></a>"));
}

void tst_LoquoElement::attributes()
{
    LoquoElement element = named(u"e"_s);
    element.setAttribute(u"z"_s, u"last"_s);
    element.setAttribute(u"a"_s, u"first"_s);
    // A null value is stored like an empty one: the attribute is listed and written as empty="".
    element.setAttribute(u"empty"_s, QString());
    element.setAttribute(u"xmlns"_s, u"urn:e"_s);

    // Names come back in alphabetical order, not in the order they were set, and xmlns is counted
    // among them.
    QCOMPARE(element.attributeNames(), (QStringList {u"a"_s, u"empty"_s, u"xmlns"_s, u"z"_s}));
    QCOMPARE(element.attribute(u"z"_s), u"last"_s);
    QVERIFY(element.attribute(u"missing"_s).isEmpty());
    // On writing, xmlns goes first, ahead of the sorted rest.
    QCOMPARE(write(element), QByteArray("<e xmlns=\"urn:e\" a=\"first\" empty=\"\" z=\"last\"/>"));

    element.setAttribute(u"z"_s, u"replaced"_s);
    QCOMPARE(element.attribute(u"z"_s), u"replaced"_s);
    // Setting an existing name replaces its value, so the count stays at four.
    QCOMPARE(element.attributeNames().size(), 4);

    element.setValue(u"text"_s);
    QCOMPARE(write(element), QByteArray("<e xmlns=\"urn:e\" a=\"first\" empty=\"\" z=\"replaced\">text</e>"));
}

void tst_LoquoElement::nullElement()
{
    const LoquoElement element;
    // A default-constructed element is null, and reading from it gives empty or null results.
    QVERIFY(element.isNull());
    QVERIFY(write(element).isEmpty());
    QVERIFY(element.sourceDomElement().isNull());
    QVERIFY(element.attributeNames().isEmpty());
    // Lookups on a null element return another null element, so calls can be chained without a
    // check at each step.
    QVERIFY(element.firstChildElement().isNull());

    // Children and attributes of an element without a name are not written either.
    LoquoElement nameless;
    nameless.setAttribute(u"a"_s, u"1"_s);
    nameless.appendChild(named(u"child"_s));
    QVERIFY(write(nameless).isEmpty());

    // Building from a null DOM element gives a null element too.
    QVERIFY(LoquoElement(QDomElement()).isNull());
}

void tst_LoquoElement::childLookup()
{
    QDomDocument document;
    const LoquoElement root(parse(document, u"<r><a n='1'/><b/><a n='2'/><c/></r>"_s));

    // Without a name the first child of whatever name is returned; with a name, the first one that
    // matches.
    QCOMPARE(root.firstChildElement().attribute(u"n"_s), u"1"_s);
    QCOMPARE(root.firstChildElement(u"b"_s).tagName(), u"b"_s);
    QVERIFY(root.firstChildElement(u"missing"_s).isNull());

    const LoquoElement first = root.firstChildElement(u"a"_s);
    // The search starts after the element itself and skips b, which lies between the two a
    // elements.
    QCOMPARE(first.nextSiblingElement(u"a"_s).attribute(u"n"_s), u"2"_s);
    QCOMPARE(first.nextSiblingElement().tagName(), u"b"_s);
    QVERIFY(first.nextSiblingElement(u"missing"_s).isNull());
    QVERIFY(root.firstChildElement(u"c"_s).nextSiblingElement().isNull());

    QStringList names;
    // The usual way to walk the children: the sibling after the last one is null, which ends the
    // loop.
    for (LoquoElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        names.append(child.tagName());
    QCOMPARE(names, (QStringList {u"a"_s, u"b"_s, u"a"_s, u"c"_s}));

    // An element without a parent has no siblings, whether it was parsed or built.
    QVERIFY(root.nextSiblingElement().isNull());
    QVERIFY(named(u"alone"_s).nextSiblingElement().isNull());
}

void tst_LoquoElement::appendChild()
{
    LoquoElement oldParent = named(u"old"_s);
    LoquoElement newParent = named(u"new"_s);
    LoquoElement child = named(u"child"_s);

    oldParent.appendChild(child);
    oldParent.appendChild(named(u"other"_s));
    QCOMPARE(write(oldParent), QByteArray("<old><child/><other/></old>"));
    // The handle passed to appendChild() learns of siblings added later, because it refers to the
    // node inside the tree.
    QCOMPARE(child.nextSiblingElement().tagName(), u"other"_s);

    // An element has at most one parent, so appending it elsewhere moves it: the old parent loses
    // it in the same step.
    newParent.appendChild(child);
    QCOMPARE(write(oldParent), QByteArray("<old><other/></old>"));
    QCOMPARE(write(newParent), QByteArray("<new><child/></new>"));
    // In the new parent it is the last child; the link to "other" from the old parent must not
    // remain.
    QVERIFY(child.nextSiblingElement().isNull());

    // Edits through the caller's handle show in the tree: the node is shared, not copied.
    child.setAttribute(u"x"_s, u"1"_s);
    QCOMPARE(write(newParent), QByteArray("<new><child x=\"1\"/></new>"));
}

void tst_LoquoElement::appendChildKeepsPosition()
{
    LoquoElement parent = named(u"p"_s);
    const LoquoElement first = named(u"first"_s);
    parent.appendChild(first);
    parent.appendChild(named(u"second"_s));
    // Appending an element to the parent it already has changes nothing. A plain remove and append
    // would put it last and give second, first.
    parent.appendChild(first);
    QCOMPARE(write(parent), QByteArray("<p><first/><second/></p>"));
}

void tst_LoquoElement::appendAncestorIgnored()
{
    LoquoElement root = named(u"root"_s);
    LoquoElement child = named(u"child"_s);
    root.appendChild(child);

    // A cycle would never end when written or freed.
    child.appendChild(root);
    // An element can't be its own child either; both calls leave the tree as it was.
    root.appendChild(root);
    QCOMPARE(write(root), QByteArray("<root><child/></root>"));
}

void tst_LoquoElement::removeChild()
{
    LoquoElement parent = named(u"p"_s);
    LoquoElement child = named(u"c"_s);
    parent.appendChild(named(u"before"_s));
    parent.appendChild(child);

    // Removing an element that isn't a child of this one has no effect.
    parent.removeChild(named(u"stranger"_s));
    QCOMPARE(write(parent), QByteArray("<p><before/><c/></p>"));

    parent.removeChild(child);
    QCOMPARE(write(parent), QByteArray("<p><before/></p>"));
    // The handle keeps the node, now without parent.
    QCOMPARE(write(child), QByteArray("<c/>"));
    QVERIFY(child.nextSiblingElement().isNull());
    // The child has no parent by now, so this second removal must not disturb it; the next step
    // attaches it to another element.
    parent.removeChild(child);

    LoquoElement other = named(u"o"_s);
    other.appendChild(child);
    QCOMPARE(write(other), QByteArray("<o><c/></o>"));
}

void tst_LoquoElement::childOutlivesParent()
{
    LoquoElement child;
    {
        QDomDocument document;
        const LoquoElement root(parse(document, u"<r><a/><b/></r>"_s));
        // This handle keeps only the child alive. The root and the document both go at the end of
        // the block.
        child = root.firstChildElement(u"a"_s);
    }
    // The parent is gone; the child acts as one without parent.
    QCOMPARE(child.tagName(), u"a"_s);
    // b was the next sibling while the parent lived. Siblings are reached through the parent, so
    // there is none now.
    QVERIFY(child.nextSiblingElement().isNull());
    QCOMPARE(write(child), QByteArray("<a/>"));
}

void tst_LoquoElement::explicitSharing()
{
    QDomDocument document;
    const QList<LoquoElement> extensions {LoquoElement(parse(document, u"<x xmlns='urn:x'/>"_s))};
    QList<LoquoElement> copy = extensions;

    // The non-const first() detaches the copied list, but its elements are handles to the same
    // nodes. The change is therefore visible through the original list, even though that one is
    // const.
    copy.first().setAttribute(u"seen"_s, u"yes"_s);
    QCOMPARE(extensions.first().attribute(u"seen"_s), u"yes"_s);

    LoquoElement assigned;
    // Assignment shares the node as copying does, so the value set through one handle is read
    // through the other.
    assigned = extensions.first();
    assigned.setValue(u"v"_s);
    QCOMPARE(extensions.first().value(), u"v"_s);
    // Self-assignment must not release the node that the handle refers to.
    assigned = assigned;
    QCOMPARE(assigned.value(), u"v"_s);

    LoquoElement moved(std::move(assigned));
    QCOMPARE(moved.value(), u"v"_s);
    // A moved-from handle may be given a new element and used again.
    assigned = named(u"again"_s);
    QCOMPARE(assigned.tagName(), u"again"_s);

    LoquoElement other = named(u"other"_s);
    // Swapping exchanges what the two handles refer to: other now has the parsed x, and moved has
    // the built element.
    other.swap(moved);
    QCOMPARE(other.tagName(), u"x"_s);
    QCOMPARE(moved.tagName(), u"other"_s);
}

void tst_LoquoElement::sourceDomElement()
{
    QDomDocument document;
    const QDomElement stanza = parse(document, u"<iq xmlns='jabber:client'><q xmlns='urn:q' a='1'>t<i/></q></iq>"_s);
    // The source is taken from the DOM here, so the edits that follow don't reach it.
    LoquoElement element(stanza.firstChildElement());

    element.setAttribute(u"a"_s, u"changed"_s);
    element.setTagName(u"renamed"_s);
    // Gives the element as it was received: the old name, the old attribute value and the
    // children. Use the element itself, not its source, to see later changes.
    const QDomElement source = element.sourceDomElement();
    QCOMPARE(source.tagName(), u"q"_s);
    QCOMPARE(source.namespaceURI(), u"urn:q"_s);
    QCOMPARE(source.attribute(u"a"_s), u"1"_s);
    QCOMPARE(source.firstChildElement().tagName(), u"i"_s);

    // A child's source keeps the namespace it inherited.
    const QDomElement childSource = element.firstChildElement().sourceDomElement();
    QCOMPARE(childSource.tagName(), u"i"_s);
    // i has no xmlns of its own in the document; its namespace comes from q.
    QCOMPARE(childSource.namespaceURI(), u"urn:q"_s);

    // A built element has no source.
    QVERIFY(named(u"n"_s).sourceDomElement().isNull());
}

void tst_LoquoElement::unparsableSource()
{
    // A DOM built by hand may hold an undeclared prefix, which does not parse again.
    QDomDocument document;
    // createElement() and setAttribute() don't check namespaces, so p:a can be set without
    // declaring p. Parsing the same text with namespace processing would fail.
    QDomElement element = document.createElement(u"e"_s);
    element.setAttribute(u"p:a"_s, u"1"_s);
    document.appendChild(element);

    const LoquoElement tree(element);
    // Must come before the call that logs. The test also fails if this exact warning doesn't
    // appear, so the text has to match the one in the library.
    QTest::ignoreMessage(QtWarningMsg, "[Loquo] LoquoElement::sourceDomElement(): cannot parse source element");
    // A source that can't be read back gives a null element, the same result as for an element
    // without a source.
    QVERIFY(tree.sourceDomElement().isNull());
}

QTEST_GUILESS_MAIN(tst_LoquoElement)
#include "tst_loquoelement.moc"

// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquologger.h"
#include "loquoserver.h"
#include "loquoserverextension.h"
#include "loquoserverplugin.h"
#include "testprosody.h"

#include <QtCore/QPluginLoader>
#include <QtCore/QtPlugin>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtXml/QDomDocument>

using namespace Qt::StringLiterals;

namespace {

// Checks how a LoquoServer creates, orders, starts and stops the extensions of a static plugin,
// also next to one the application adds itself. The plugin counts the calls to its factory, and
// the extensions write what they do to the shared pluginCalls list, which the tests compare in
// exact order. Both are global, so init() resets them before each test. The plugin is reached in
// three ways: by asking for the extensions, by listening, and by handling a first element.
const QString Domain = u"loquo.test"_s;

// What the plugin's extensions did, in order, across all servers of the test.
QStringList pluginCalls;

class PluginExtension : public LoquoServerExtension
{
public:
    PluginExtension(const QString &key, int priority)
        : m_key(key), m_priority(priority)
    {
    }
    QString extensionName() const override { return m_key; }
    int extensionPriority() const override { return m_priority; }
    bool handleStanza(const QDomElement &stanza) override
    {
        // Takes only stanzas for its own subdomain: "low" answers to low.loquo.test. Anything else
        // is declined and leaves no entry in the list.
        if (stanza.attribute(u"to"_s) != m_key + u'.' + Domain)
            return false;
        pluginCalls << u"take %1 %2"_s.arg(m_key, stanza.attribute(u"id"_s));
        return true;
    }
    bool start() override
    {
        pluginCalls << u"start "_s + m_key;
        return true;
    }
    void stop() override { pluginCalls << u"stop "_s + m_key; }

private:
    QString m_key;
    int m_priority;
};

} // namespace

// Linked in as a static plugin: it offers three keys, one of which it cannot create.
class TestServerPlugin : public LoquoServerPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LoquoServerPluginInterface_iid)
    Q_INTERFACES(LoquoServerPluginInterface)
public:
    // The count goes up before the key is looked at, so "broken" counts too although it yields
    // null: three calls, two extensions.
    LoquoServerExtension *createExtension(const QString &key) override
    {
        ++created;
        if (key == u"low")
            return new PluginExtension(key, 1);
        if (key == u"high")
            return new PluginExtension(key, 20);
        return nullptr;
    }
    // Deliberately not in order of priority, so that a server which merely kept this order would
    // fail the tests.
    QStringList extensionKeys() const override { return { u"low"_s, u"broken"_s, u"high"_s }; }

    // Static, because the tests have no pointer to the plugin instance.
    static int created;
};

int TestServerPlugin::created = 0;

// Another static plugin of the same application that is no server plugin.
class OtherTestPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.loquo.test.OtherPlugin/1.0")
};

// A static plugin is listed by QPluginLoader::staticInstances() only after it has been imported
// like this.
Q_IMPORT_PLUGIN(TestServerPlugin)
Q_IMPORT_PLUGIN(OtherTestPlugin)

// An extension the application adds itself, between the plugin's two in priority.
class AppExtension : public LoquoServerExtension
{
public:
    int extensionPriority() const override { return 10; }
    QString extensionName() const override { return u"app"_s; }
    bool start() override
    {
        pluginCalls << u"start app"_s;
        return true;
    }
    void stop() override { pluginCalls << u"stop app"_s; }
};

class tst_LoquoServerPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void staticInstances();
    void extensionsCreatedOnce();
    void startedAndStopped();
    void loadedByFirstStanza();
};

void tst_LoquoServerPlugin::init()
{
    pluginCalls.clear();
    TestServerPlugin::created = 0;
}

void tst_LoquoServerPlugin::staticInstances()
{
    // Both plugins are linked in, so the server has to tell them apart.
    const auto instances = QPluginLoader::staticInstances();
    // Linking another static plugin into this test would change the number.
    QCOMPARE(instances.size(), 2);
}

void tst_LoquoServerPlugin::extensionsCreatedOnce()
{
    LoquoServer server;
    LoquoLogger logger;
    logger.setLoggingType(LoquoLogger::SignalLogging);
    // The spy has to be in place before the first call of extensions(), which is when the lines
    // are logged.
    QSignalSpy lines(&logger, &LoquoLogger::message);
    server.setLogger(&logger);

    const auto extensions = server.extensions();
    QCOMPARE(TestServerPlugin::created, 3);
    QCOMPARE(extensions.size(), 2);
    // Sorted by falling priority: 20 comes before 1, although the plugin names "low" first.
    QCOMPARE(extensions.at(0)->extensionName(), u"high"_s);
    QCOMPARE(extensions.at(1)->extensionName(), u"low"_s);
    for (auto *extension : extensions) {
        QCOMPARE(extension->server(), &server);
        // The server is the QObject parent, so it deletes the extensions and the test must not.
        QCOMPARE(extension->parent(), &server);
    }
    // The lines follow the order of creation, not of priority, and the null result for "broken"
    // adds none. Argument 0 of the signal is the message type, argument 1 the text.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).at(1).toString(), u"Added extension low"_s);
    QCOMPARE(lines.at(1).at(1).toString(), u"Added extension high"_s);

    // A second call must give the same pointers without asking the plugin again.
    QCOMPARE(server.extensions(), extensions);
    QCOMPARE(TestServerPlugin::created, 3);
    // Nothing is started before the server listens.
    QVERIFY(pluginCalls.isEmpty());
}

void tst_LoquoServerPlugin::startedAndStopped()
{
    LoquoServer server;
    server.setDomain(Domain);
    server.addExtension(new AppExtension);

    QVERIFY(server.listenForClients(QHostAddress::LocalHost, TestProsody::freePort()));
    QCOMPARE(TestServerPlugin::created, 3);
    QCOMPARE(server.extensions().size(), 3);
    // The order is by priority, 20, 10, 1, even though "app" was added before the plugin was
    // loaded.
    QCOMPARE(pluginCalls, (QStringList { u"start high"_s, u"start app"_s, u"start low"_s }));

    pluginCalls.clear();
    server.close();
    // Stopping runs in the reverse order, so the extension started first is stopped last.
    QCOMPARE(pluginCalls, (QStringList { u"stop low"_s, u"stop app"_s, u"stop high"_s }));

    // Listening again starts the same extensions; the plugin is not asked a second time.
    pluginCalls.clear();
    // The other kind of listener is used this time, which shows that either one starts the
    // extensions.
    QVERIFY(server.listenForServers(QHostAddress::LocalHost, TestProsody::freePort()));
    QCOMPARE(pluginCalls, (QStringList { u"start high"_s, u"start app"_s, u"start low"_s }));
    QCOMPARE(TestServerPlugin::created, 3);
    QCOMPARE(server.extensions().size(), 3);

    pluginCalls.clear();
    server.close();
    QCOMPARE(pluginCalls, (QStringList { u"stop low"_s, u"stop app"_s, u"stop high"_s }));
}

void tst_LoquoServerPlugin::loadedByFirstStanza()
{
    LoquoServer server;
    server.setDomain(Domain);

    QDomDocument document;
    QVERIFY(document.setContent(u"<iq xmlns='jabber:client' type='get' id='i1' to='low.loquo.test' from='romeo@loquo.test/a'/>"_s));
    // The server does not listen here, so the element itself has to trigger the loading.
    server.handleElement(document.documentElement());
    QCOMPARE(TestServerPlugin::created, 3);
    // The exact match also shows that loading alone starts nothing: there is no "start" entry.
    QCOMPARE(pluginCalls, QStringList { u"take low i1"_s });
}

QTEST_GUILESS_MAIN(tst_LoquoServerPlugin)
#include "tst_loquoserverplugin.moc"

// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loopbackxmppserver.h"
#include "loquoclient.h"
#include "loquoclient_p.h"
#include "loquoclientextension.h"
#include "loquoconfiguration.h"
#include "loquoe2eeextension.h"
#include "loquoiqhandling_p.h"
#include "loquologger.h"
#include "loquomessage.h"
#include "loquomessagehandler.h"
#include "loquooutgoingclient.h"
#include "loquopingiq.h"
#include "xmltesting.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QXmlStreamWriter>
#include <QtNetwork/QSslSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

namespace {

// EncryptedIq writes its marker element in this namespace and isEncrypted() looks for it there.
// The server's answers and the expected bytes in the tests spell it out, so a change must be made
// in those strings too.
constexpr QStringView testNs = u"urn:test:e2ee";
const QString romeoOrchard = QStringLiteral("romeo@montague.example/orchard");

// Records what the client offers it; takes elements or messages when told to.
class RecordingExtension : public LoquoClientExtension, public LoquoMessageHandler
{
    Q_OBJECT
public:
    // Several extensions can write to one list, which makes the order between them visible. The
    // list is not owned and is written to from the hooks, so it must outlive the extension.
    RecordingExtension(QString name, QStringList *events)
        : name(std::move(name)), events(events)
    {
    }

    // Logs the offer before answering, so that a refused element shows up as well. An entry reads
    // like "a:plain:iq".
    bool handleStanza(const QDomElement &element) override
    {
        events->append(name + u":plain:"_s + element.tagName());
        return takePlain;
    }
    // The form that also tells whether the element came encrypted. It logs "a:meta:iq" when
    // metadata is present and "a:no-meta:iq" when not, which lets a test tell the two forms and
    // both cases apart.
    bool handleStanza(const QDomElement &element, const std::optional<LoquoE2eeMetadata> &e2eeMetadata) override
    {
        events->append(name + (e2eeMetadata ? u":meta:"_s : u":no-meta:"_s) + element.tagName());
        return takeWithMetadata;
    }
    bool handleMessage(const LoquoMessage &message) override
    {
        events->append(name + u":message"_s);
        // Keeps a copy, so a test can look at the parsed message after the pipeline has finished
        // with it.
        messages.append(message);
        return takeMessages;
    }

    LoquoClient *registeredClient() const { return client(); }

    bool takePlain = false;
    bool takeWithMetadata = false;
    bool takeMessages = false;
    QList<LoquoMessage> messages;

protected:
    void onRegistered(LoquoClient *client) override
    {
        // Logs the position in the client's list. An entry such as "first:registered:0" therefore
        // also proves that the extension was already in the list when the hook ran; otherwise the
        // index would be -1.
        events->append(name + u":registered:"_s + QString::number(client->extensions().indexOf(this)));
    }
    void onUnregistered(LoquoClient *) override { events->append(name + u":unregistered"_s); }

private:
    QString name;
    QStringList *events;
};

// An extension that is no message handler.
class PlainExtension : public LoquoClientExtension
{
    Q_OBJECT
};

// An IQ whose payload is replaced by a marker element, as an encryption extension sends it.
class EncryptedIq : public LoquoIq
{
public:
    // Copies the request, so the type, the address and the id stay in the clear. The answer can
    // then still be matched to the request by its id.
    explicit EncryptedIq(const LoquoIq &iq)
        : LoquoIq(iq)
    {
    }
    void toXmlElementFromChild(QXmlStreamWriter *writer) const override
    {
        // The original payload is not written at all. A test that finds this marker thus knows
        // that the encrypted form went out.
        writer->writeStartElement(u"encrypted"_s);
        writer->writeDefaultNamespace(testNs.toString());
        writer->writeEndElement();
    }
};

// An encryption extension that marks what it encrypts and records its calls.
class FakeE2eeExtension : public LoquoE2eeExtension
{
public:
    LoquoTask<MessageEncryptResult> encryptMessage(LoquoMessage &&message,
                                                   const std::optional<LoquoSendStanzaParams> &params) override
    {
        // Counts the call even when it ends in an error, so that a test can tell a failed
        // encryption from one that was never tried.
        ++encryptMessageCalls;
        lastParams = params;
        if (encryptionError)
            return readyTask(MessageEncryptResult(*encryptionError));
        // The copy still holds the plaintext body next to the fallback body. It is up to the
        // client to write only the public part, and the tests search the received bytes for the
        // plaintext to check this.
        auto encrypted = std::make_unique<LoquoMessage>(message);
        encrypted->setE2eeFallbackBody(u"This message is encrypted."_s);
        encrypted->addHint(LoquoMessage::Store);
        if (!pendingMessageEncryption)
            return readyTask(MessageEncryptResult(std::move(encrypted)));
        // The task is handed out unfinished, and delayedMessage finishes it when the test calls
        // it. The message moves into a shared pointer because std::function needs a copyable
        // callable, which a captured unique_ptr would prevent.
        LoquoPromise<MessageEncryptResult> promise;
        delayedMessage = [promise, encrypted = std::shared_ptr<LoquoMessage>(std::move(encrypted))]() mutable {
            promise.finish(MessageEncryptResult(std::make_unique<LoquoMessage>(*encrypted)));
        };
        return promise.task();
    }
    LoquoTask<MessageDecryptResult> decryptMessage(LoquoMessage &&) override
    {
        // Incoming messages are reported as not encrypted whatever they hold.
        return readyTask(MessageDecryptResult(NotEncrypted()));
    }
    LoquoTask<IqEncryptResult> encryptIq(LoquoIq &&iq, const std::optional<LoquoSendStanzaParams> &params) override
    {
        ++encryptIqCalls;
        lastParams = params;
        if (encryptionError)
            return readyTask(IqEncryptResult(*encryptionError));
        return readyTask(IqEncryptResult(std::make_unique<EncryptedIq>(iq)));
    }
    LoquoTask<IqDecryptResult> decryptIq(const QDomElement &element) override
    {
        // The checks run in this order: a configured error wins, then an answer without the marker
        // is reported as not encrypted, and what remains yields decryptedAnswer. The decrypted
        // element is thus the text the test has set, not something read from the wire.
        ++decryptIqCalls;
        if (decryptionError)
            return readyTask(IqDecryptResult(*decryptionError));
        if (!isEncrypted(element))
            return readyTask(IqDecryptResult(NotEncrypted()));
        return readyTask(IqDecryptResult(xmlToDom(decryptedAnswer)));
    }
    bool isEncrypted(const QDomElement &element) override
    {
        // Looks for the marker as a direct child in the test namespace; an "encrypted" element of
        // another namespace does not count.
        return !Loquo::Private::firstChildElement(element, u"encrypted", testNs).isNull();
    }
    bool isEncrypted(const LoquoMessage &) override { return false; }

    int encryptMessageCalls = 0;
    int encryptIqCalls = 0;
    int decryptIqCalls = 0;
    bool pendingMessageEncryption = false;
    // Set only when pendingMessageEncryption was on at the time of the call. Invoking it stands
    // for an encryption that completes later.
    std::function<void()> delayedMessage;
    std::optional<LoquoError> encryptionError;
    std::optional<LoquoError> decryptionError;
    std::optional<LoquoSendStanzaParams> lastParams;
    QString decryptedAnswer;
};

// A client and a scripted server on loopback that plays the server's part of the stream by hand.
struct ClientFixture {
    ClientFixture()
    {
        // Listening comes first, since the port written into the configuration is asked from the
        // listening server. Reconnection is off by default, so that a test which closes the
        // connection does not get a new one unasked.
        server.listen();
        configuration.setHost(u"127.0.0.1"_s);
        configuration.setPort(server.port());
        configuration.setJid(u"juliet@capulet.example"_s);
        configuration.setPassword(u"r0m30myr0m30"_s);
        configuration.setAutoReconnectionEnabled(false);
    }

    bool connectClient(const LoquoPresence &presence = LoquoPresence())
    {
        client.connectToServer(configuration, presence);
        // Waits for one connection more than the server has counted so far, so a second login
        // within a test waits for its own connection and not for the first. The stream header then
        // shows that the client has begun to talk.
        return server.waitForConnection(server.connectionCount() + 1) && server.waitForReceived("<stream:stream");
    }

    void sendStreamHeader()
    {
        // The stream element is left open on purpose: what the server sends later are its children
        // and take the default namespace and the stream prefix from it. This is why later strings
        // can say "iq" or "stream:features" without declaring either.
        server.send("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='capulet.example' version='1.0'>");
    }

    // A session without authentication: the server offers no features at all.
    bool establishSession()
    {
        if (!connectClient())
            return false;
        sendStreamHeader();
        server.send("<stream:features/>");
        return QTest::qWaitFor([this] { return client.isConnected(); }, 10000);
    }

    // A session as above with the encryption extension set; what was written so far is dropped.
    bool establishSession(FakeE2eeExtension *e2ee)
    {
        client.setEncryptionExtension(e2ee);
        if (!establishSession())
            return false;
        server.clearReceived();
        return true;
    }

    // Answers a SASL PLAIN login (the client must allow PLAIN) and opens the authenticated stream
    // with these features.
    bool answerLogin(const QByteArray &features)
    {
        // A SASL login spans two streams. The first offers the mechanism and takes the
        // credentials; after the success both sides start over with a new header, and only then do
        // the given features count.
        sendStreamHeader();
        server.send("<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                    "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
        if (!server.waitForReceived("</auth>"))
            return false;
        // Without this the wait for the new stream header would be met at once by the header of
        // the first stream, and the features would be sent too early.
        server.clearReceived();
        server.send("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
        if (!server.waitForReceived("<stream:stream"))
            return false;
        sendStreamHeader();
        server.send(features);
        return true;
    }

    // Answers the client's bind request with the resource "balcony".
    bool answerBind()
    {
        if (!server.waitForReceived("</iq>"))
            return false;
        // The id is chosen by the client and must be echoed, or the result would not match the
        // request. It has to be read before the received bytes are dropped.
        const QString id = idOfLast(u"iq"_s);
        server.clearReceived();
        server.send(u"<iq type='result' id='%1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                    "<jid>juliet@capulet.example/balcony</jid></bind></iq>"_s.arg(id).toUtf8());
        return true;
    }

    // SASL PLAIN, a new stream and resource binding.
    bool establishAuthenticatedSession(const LoquoPresence &presence = LoquoPresence())
    {
        // Emptying the list of disabled mechanisms allows PLAIN, the only one that answerLogin()
        // offers.
        configuration.setDisabledSaslMechanisms({});
        return connectClient(presence)
            && answerLogin("<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>")
            && answerBind() && QTest::qWaitFor([this] { return client.isConnected(); }, 10000);
    }

    // The id attribute of the last element with this tag the server received.
    QString idOfLast(const QString &tag) const
    {
        // The part "[^>]*" keeps the match inside one tag, so the id of a nested or later element
        // is not picked up for this one. From two requests with the ids "a" and "b" the loop ends
        // with "b"; with no match the result is empty.
        const QRegularExpression pattern(u"<%1 [^>]*id=\"([^\"]+)\""_s.arg(tag));
        QString id;
        auto matches = pattern.globalMatch(QString::fromUtf8(server.received()));
        while (matches.hasNext())
            id = matches.next().captured(1);
        return id;
    }

    // Writes a marker message and waits for it: everything the client wrote before has arrived.
    bool flush()
    {
        // One connection delivers bytes in order, so once the marker is there, the absence of
        // something else can be checked too. The marker is itself a message, which a test has to
        // allow for when it looks for message elements.
        client.sendMessage(u"marker@capulet.example"_s, u"marker"_s);
        return server.waitForReceived("marker@capulet.example");
    }

    // The server is declared before the client and so is destroyed after it: the client's
    // connection goes away while its peer still exists.
    LoopbackXmppServer server;
    LoquoConfiguration configuration;
    LoquoClient client { LoquoClient::WithoutExtensions };
};

// An IQ get to the address with the id.
LoquoIq requestTo(const QString &to, const QString &id)
{
    LoquoIq iq(LoquoIq::Type::Get);
    iq.setTo(to);
    iq.setId(id);
    return iq;
}

// The result of a task once it finished; empty before.
template<typename T>
std::shared_ptr<std::optional<T>> capture(LoquoTask<T> task, const QObject *context)
{
    // The result lives in shared memory because the task may finish after this function has
    // returned. There are two layers to read: has_value() tells whether the task finished, and
    // **result is the value. If the context object dies first, it stays empty.
    auto result = std::make_shared<std::optional<T>>();
    task.then(context, [result](T &&value) { *result = std::move(value); });
    return result;
}

QTimer *reconnectTimer(LoquoClient &client)
{
    // The client keeps its timer private, so it is found as a child object. Only direct children
    // are searched, which leaves out timers deeper in the object tree.
    return client.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// Covers the client from the inside out. The first group works on the extension list and the
// static pipelines; the later ones run a real connection to a loopback server, whose answers the
// tests script through ClientFixture. Where bytes must be absent, flush() comes first, since
// absence proves nothing before everything written has arrived. The reconnection tests drive the
// timer by hand instead of waiting for its delays.
class tst_LoquoClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialState();
    void addExtension();
    void insertExtension();
    void removeExtension();
    void registrationSeesEarlierExtensions();
    void extensionByType();
    void destructionDeletesExtensions();
    void stanzaPipeline_data();
    void stanzaPipeline();
    void messagePipelineModes_data();
    void messagePipelineModes();
    void messagePipelineIgnoresOtherElements();
    void receivedElementsOffered_data();
    void receivedElementsOffered();
    void injectMessage();
    void injectIq_data();
    void injectIq();
    void checkIsIqRequest_data();
    void checkIsIqRequest();
    void sendIqReply();

    void sendWithoutConnection();
    void sendPacket();
    void sendSensitive_data();
    void sendSensitive();
    void sendSensitiveLater();
    void sendSensitiveEncryptionError();
    void replyWithoutMetadata();
    void sendIqUnencrypted();
    void sendSensitiveIq_data();
    void sendSensitiveIq();
    void sendSensitiveIqWithoutExtensionAtAnswer();
    void destroyedWithPendingRequests();
    void sendGenericIq_data();
    void sendGenericIq();

    void stateSignals();
    void presenceAfterLogin();
    void disconnectFromServerWhileDisconnected();
    void disconnectFromServer();
    void setClientPresence();
    void switchingAccountsCancelsRequests();
    void resumption_data();
    void resumption();
    void sendMessage();
    void setLogger();

    void reconnectDelays_data();
    void reconnectDelays();
    void sessionResetsReconnectDelay();
    void conflictBlocksReconnection();
    void ignoredStreamError();
    void noReconnectionWhenDisabled();
    void errorPayload();
};

void tst_LoquoClient::initialState()
{
    LoquoClient client;
    // The default constructor registers no extension either, so this client and the one built with
    // WithoutExtensions below start out alike.
    QVERIFY(client.extensions().isEmpty());
    QCOMPARE(client.state(), LoquoClient::DisconnectedState);
    QVERIFY(!client.isConnected());
    QVERIFY(!client.isAuthenticated());
    QCOMPARE(client.streamManagementState(), LoquoClient::WithoutStreamManagement);
    QCOMPARE(client.clientPresence().type(), LoquoPresence::Available);
    QCOMPARE(client.logger(), LoquoLogger::getLogger());
    QCOMPARE(client.stream()->parent(), &client);
    // The value -1 stands for no stream error, so it cannot be mistaken for a condition, which is
    // reported as its enum value.
    QCOMPARE(client.xmppStreamError(), -1);
    QVERIFY(!client.encryptionExtension());
    QVERIFY(reconnectTimer(client));
    // Single shot means that one expiry makes one attempt; a failure has to start the timer again,
    // which lets the delay grow between attempts.
    QVERIFY(reconnectTimer(client)->isSingleShot());
    QVERIFY(!reconnectTimer(client)->isActive());
    QCOMPARE(client.configuration().resource(), u"Loquo"_s);

    LoquoClient bare(LoquoClient::WithoutExtensions);
    QVERIFY(bare.extensions().isEmpty());
}

void tst_LoquoClient::addExtension()
{
    QStringList events;
    LoquoClient client(LoquoClient::WithoutExtensions);
    auto *first = new RecordingExtension(u"first"_s, &events);
    auto *second = new RecordingExtension(u"second"_s, &events);
    QVERIFY(!first->registeredClient());

    QVERIFY(client.addExtension(first));
    QVERIFY(client.addExtension(second));
    // Adding hands the extension to the client as its QObject parent, so the test does not delete
    // it.
    QCOMPARE(first->parent(), &client);
    QCOMPARE(first->registeredClient(), &client);
    QCOMPARE(client.extensions(), (QList<LoquoClientExtension *> { first, second }));

    // The expected warning has to be announced before the call that logs it; if it did not come,
    // the test would fail. The second add must change neither the list nor the log, so the
    // registration hook runs once per extension.
    QTest::ignoreMessage(QtWarningMsg, "Cannot add extension, it has already been added");
    QVERIFY(!client.addExtension(first));
    QCOMPARE(client.extensions(), (QList<LoquoClientExtension *> { first, second }));
    QCOMPARE(events, (QStringList { u"first:registered:0"_s, u"second:registered:1"_s }));
}

void tst_LoquoClient::insertExtension()
{
    QStringList events;
    LoquoClient client(LoquoClient::WithoutExtensions);
    auto *later = new RecordingExtension(u"later"_s, &events);
    auto *front = new RecordingExtension(u"front"_s, &events);
    client.addExtension(later);
    // Index 0 puts the extension ahead of one that was there before. The list order is also the
    // order in which elements are offered, so the position decides who may take an element first.
    QVERIFY(client.insertExtension(0, front));
    QCOMPARE(client.extensions(), (QList<LoquoClientExtension *> { front, later }));

    // The front extension is offered every element first.
    events.clear();
    client.injectIq(xmlToDom(u"<iq type='result' id='1'/>"_s), std::nullopt);
    QCOMPARE(events.first(), u"front:no-meta:iq"_s);
}

void tst_LoquoClient::removeExtension()
{
    QStringList events;
    LoquoClient client(LoquoClient::WithoutExtensions);
    auto *extension = new RecordingExtension(u"one"_s, &events);
    // A QPointer becomes null when its object is deleted, so it can show whether removal also
    // destroys the extension.
    QPointer<RecordingExtension> guard(extension);
    client.addExtension(extension);

    QVERIFY(client.removeExtension(extension));
    QVERIFY(client.extensions().isEmpty());
    // No event loop has run since the removal, so the extension was deleted on the spot and a
    // pointer to it must not be used afterwards. The log shows that the unregistration hook still
    // ran before that.
    QVERIFY(!guard);
    QCOMPARE(events, (QStringList { u"one:registered:0"_s, u"one:unregistered"_s }));

    // This one lives on the stack and was never added. The refusal must leave it alone, since
    // deleting it here would be fatal.
    RecordingExtension stranger(u"stranger"_s, &events);
    QTest::ignoreMessage(QtWarningMsg, "Cannot remove extension, it was never added");
    QVERIFY(!client.removeExtension(&stranger));
}

void tst_LoquoClient::registrationSeesEarlierExtensions()
{
    // An extension that looks up another one when registered finds those registered before it.
    class LookingExtension : public LoquoClientExtension
    {
    public:
        PlainExtension *found = nullptr;

    protected:
        void onRegistered(LoquoClient *client) override { found = client->extensionByType<PlainExtension>(); }
    };

    // The same lookup is made twice, once before and once after PlainExtension is added. The first
    // finds nothing and is not repeated later, so the order of registration decides what a hook
    // can see.
    LoquoClient client(LoquoClient::WithoutExtensions);
    auto *early = new LookingExtension;
    client.addExtension(early);
    auto *plain = new PlainExtension;
    client.addExtension(plain);
    auto *late = new LookingExtension;
    client.addExtension(late);
    QCOMPARE(early->found, nullptr);
    QCOMPARE(late->found, plain);
}

void tst_LoquoClient::extensionByType()
{
    QStringList events;
    LoquoClient client(LoquoClient::WithoutExtensions);
    QCOMPARE(client.extensionByType<PlainExtension>(), nullptr);
    auto *recording = new RecordingExtension(u"r"_s, &events);
    auto *plain = new PlainExtension;
    auto *secondPlain = new PlainExtension;
    client.addExtension(recording);
    client.addExtension(plain);
    client.addExtension(secondPlain);
    // Of two extensions with the same type, the one earlier in the list is found. Asking for the
    // base type matches the very first entry, whatever it is.
    QCOMPARE(client.extensionByType<PlainExtension>(), plain);
    QCOMPARE(client.extensionByType<RecordingExtension>(), recording);
    QCOMPARE(client.extensionByType<LoquoClientExtension>(), recording);
}

void tst_LoquoClient::destructionDeletesExtensions()
{
    QStringList events;
    // Declared outside the inner block, so that it can still be asked after the client is gone.
    QPointer<RecordingExtension> extension;
    {
        LoquoClient client(LoquoClient::WithoutExtensions);
        extension = new RecordingExtension(u"one"_s, &events);
        client.addExtension(extension);
    }
    QVERIFY(!extension);
    // No unregistration hook runs when the client goes.
    QCOMPARE(events, QStringList { u"one:registered:0"_s });
}

void tst_LoquoClient::stanzaPipeline_data()
{
    QTest::addColumn<bool>("withMetadata");
    QTest::addColumn<bool>("firstTakesWithMetadata");
    QTest::addColumn<bool>("firstTakesPlain");
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<bool>("taken");

    // Shows the full order: an extension is asked through both forms, with metadata first, before
    // the next one gets its turn. Asking all of them in one form first would give another list.
    QTest::newRow("nobody-takes")
        << false << false << false
        << QStringList { u"a:no-meta:iq"_s, u"a:plain:iq"_s, u"b:no-meta:iq"_s, u"b:plain:iq"_s } << false;
    // The metadata form taking it means the element-only form is never asked.
    QTest::newRow("metadata-form-takes") << false << true << false << QStringList { u"a:no-meta:iq"_s } << true;
    // Once the plain form has taken the element, the second extension is not asked in either form.
    QTest::newRow("plain-form-takes")
        << false << false << true << QStringList { u"a:no-meta:iq"_s, u"a:plain:iq"_s } << true;
    // An element that arrived encrypted is only offered through the metadata form.
    QTest::newRow("encrypted-nobody-takes")
        << true << false << true << QStringList { u"a:meta:iq"_s, u"b:meta:iq"_s } << false;
    // Taking an encrypted element ends the round as usual, so the second extension does not see
    // it.
    QTest::newRow("encrypted-taken") << true << true << false << QStringList { u"a:meta:iq"_s } << true;
}

void tst_LoquoClient::stanzaPipeline()
{
    QFETCH(bool, withMetadata);
    QFETCH(bool, firstTakesWithMetadata);
    QFETCH(bool, firstTakesPlain);
    QFETCH(QStringList, expectedEvents);
    QFETCH(bool, taken);

    QStringList events;
    // The pipeline works on the list it is given and needs no client, so the extensions can stay
    // on the stack unregistered.
    RecordingExtension a(u"a"_s, &events);
    RecordingExtension b(u"b"_s, &events);
    a.takeWithMetadata = firstTakesWithMetadata;
    a.takePlain = firstTakesPlain;
    // It is the presence of metadata that marks an element as having arrived encrypted; the object
    // itself can be empty.
    const auto metadata = withMetadata ? std::optional(LoquoE2eeMetadata()) : std::nullopt;

    QCOMPARE(Loquo::Private::StanzaPipeline::process({ &a, &b }, xmlToDom(u"<iq type='get' id='1'/>"_s), metadata),
             taken);
    QCOMPARE(events, expectedEvents);
}

// The rows combine a plain and an encrypted message with and without an encryption extension. What
// changes is which parts of the stanza the handler gets to see.
void tst_LoquoClient::messagePipelineModes_data()
{
    QTest::addColumn<bool>("withExtension");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("fallbackBody");
    QTest::addColumn<bool>("storeHint");
    QTest::addColumn<QString>("stanzaId");

    const QString plain = u"<message xmlns='jabber:client' from='romeo@montague.example/orchard' "
                          "to='juliet@capulet.example'>"
                          "<body>Art thou not Romeo?</body><store xmlns='urn:xmpp:hints'/>"
                          "<stanza-id xmlns='urn:xmpp:sid:0' id='sid-1' by='juliet@capulet.example'/></message>"_s;
    const QString encrypted = u"<message xmlns='jabber:client' from='romeo@montague.example/orchard' "
                              "to='juliet@capulet.example'>"
                              "<body>This message is encrypted.</body><encrypted xmlns='urn:test:e2ee'/>"
                              "<store xmlns='urn:xmpp:hints'/></message>"_s;

    QTest::newRow("no-extension") << false << plain << u"Art thou not Romeo?"_s << QString() << true << u"sid-1"_s;
    // A plain message keeps its public elements even when an encryption extension is set.
    QTest::newRow("extension-not-encrypted") << true << plain << u"Art thou not Romeo?"_s << QString() << true
                                             << u"sid-1"_s;
    // The body of an encrypted message is only a notice for clients that cannot decrypt, so it
    // must show up as the fallback body while body() stays empty. No stanza-id is in this message,
    // hence the empty last column.
    QTest::newRow("extension-encrypted") << true << encrypted << QString() << u"This message is encrypted."_s << true
                                         << QString();
}

void tst_LoquoClient::messagePipelineModes()
{
    QFETCH(bool, withExtension);
    QFETCH(QString, xml);
    QFETCH(QString, body);
    QFETCH(QString, fallbackBody);
    QFETCH(bool, storeHint);
    QFETCH(QString, stanzaId);

    QStringList events;
    RecordingExtension handler(u"h"_s, &events);
    FakeE2eeExtension e2ee;
    LoquoClient client(LoquoClient::WithoutExtensions);

    // The handler does not take the message, so the result is false although the message was
    // parsed and offered. The size check after it makes sure that it was offered exactly once.
    QVERIFY(!Loquo::Private::MessagePipeline::process(&client, { &handler }, withExtension ? &e2ee : nullptr,
                                                      xmlToDom(xml)));
    QCOMPARE(handler.messages.size(), 1);
    const LoquoMessage &message = handler.messages.first();
    QCOMPARE(message.body(), body);
    QCOMPARE(message.e2eeFallbackBody(), fallbackBody);
    QCOMPARE(message.hasHint(LoquoMessage::Store), storeHint);
    QCOMPARE(message.stanzaId(), stanzaId);
    QCOMPARE(message.from(), u"romeo@montague.example/orchard"_s);
}

void tst_LoquoClient::messagePipelineIgnoresOtherElements()
{
    QStringList events;
    RecordingExtension first(u"first"_s, &events);
    // Has no message handler interface and sits between two that do. It must be skipped without
    // ending the round, otherwise the second handler would not be reached.
    PlainExtension noHandler;
    RecordingExtension second(u"second"_s, &events);
    LoquoClient client(LoquoClient::WithoutExtensions);
    const QList<LoquoClientExtension *> extensions { &first, &noHandler, &second };

    // An element other than a message is not offered to the message handlers at all, so the log
    // stays empty.
    QVERIFY(!Loquo::Private::MessagePipeline::process(&client, extensions, nullptr,
                                                      xmlToDom(u"<presence xmlns='jabber:client'/>"_s)));
    QVERIFY(events.isEmpty());

    // The first handler declines and the second takes the message, which is enough for the
    // pipeline to report it as taken.
    second.takeMessages = true;
    QVERIFY(Loquo::Private::MessagePipeline::process(&client, extensions, nullptr,
                                                     xmlToDom(u"<message xmlns='jabber:client'/>"_s)));
    QCOMPARE(events, (QStringList { u"first:message"_s, u"second:message"_s }));
}

// A received element passes through the stanza handlers, then the message handlers, then the
// client's signals, and stops where it is taken. The two counts tell how many signals are left for
// the application.
void tst_LoquoClient::receivedElementsOffered_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<bool>("takeElements");
    QTest::addColumn<bool>("takeMessages");
    QTest::addColumn<int>("messageSignals");
    QTest::addColumn<int>("presenceSignals");

    const QByteArray message = "<message from='romeo@montague.example/orchard'><body>hi</body></message>";
    const QByteArray presence = "<presence from='romeo@montague.example/orchard'/>";
    QTest::newRow("message-nobody") << message << false << false << 1 << 0;
    QTest::newRow("message-extension") << message << true << false << 0 << 0;
    QTest::newRow("message-handler") << message << false << true << 0 << 0;
    // The message handler is willing here, but a presence is not offered to it, so the signal must
    // still come.
    QTest::newRow("presence-nobody") << presence << false << true << 0 << 1;
    QTest::newRow("presence-extension") << presence << true << false << 0 << 0;
}

void tst_LoquoClient::receivedElementsOffered()
{
    QFETCH(QByteArray, element);
    QFETCH(bool, takeElements);
    QFETCH(bool, takeMessages);
    QFETCH(int, messageSignals);
    QFETCH(int, presenceSignals);

    ClientFixture fixture;
    QStringList events;
    auto *extension = new RecordingExtension(u"x"_s, &events);
    fixture.client.addExtension(extension);
    QSignalSpy messages(&fixture.client, &LoquoClient::messageReceived);
    QSignalSpy presences(&fixture.client, &LoquoClient::presenceReceived);
    QVERIFY(fixture.establishSession());
    // Only now: the stream features are offered to the extensions too.
    extension->takePlain = takeElements;
    extension->takeMessages = takeMessages;

    events.clear();
    fixture.server.send(element);
    // Cuts the tag name out of the raw bytes. In "<message from=..." the space is at index 8, so
    // seven characters from index 1 give "message".
    const QString tag = QString::fromUtf8(element.mid(1, element.indexOf(' ') - 1));
    // Only this first offer is waited for. The later checks do not wait and so rely on the client
    // running the whole chain for an element in one go.
    QTRY_VERIFY(events.contains(u"x:no-meta:"_s + tag));
    QCOMPARE(events.contains(u"x:plain:"_s + tag), true);
    // Message handlers are asked only for messages, and only when no stanza handler has taken the
    // element before.
    QCOMPARE(events.contains(u"x:message"_s), tag == u"message" && !takeElements);
    QCOMPARE(messages.size(), messageSignals);
    QCOMPARE(presences.size(), presenceSignals);
    if (messageSignals)
        QCOMPARE(messages.first().first().value<LoquoMessage>().body(), u"hi"_s);
}

void tst_LoquoClient::injectMessage()
{
    QStringList events;
    LoquoClient client(LoquoClient::WithoutExtensions);
    QSignalSpy received(&client, &LoquoClient::messageReceived);

    LoquoMessage message(u"romeo@montague.example"_s, u"juliet@capulet.example"_s, u"decrypted"_s, QString());
    // Injected messages take the same way as received ones from the message handlers on: with no
    // handler present, the signal is emitted.
    client.injectMessage(LoquoMessage(message));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().value<LoquoMessage>().body(), u"decrypted"_s);

    auto *handler = new RecordingExtension(u"h"_s, &events);
    handler->takeMessages = true;
    client.addExtension(handler);
    client.injectMessage(LoquoMessage(message));
    // The count is still 1, because the handler took the second message and no signal followed.
    // Its own list holds that message instead.
    QCOMPARE(received.size(), 1);
    QCOMPARE(handler->messages.size(), 1);
    QCOMPARE(handler->messages.first().body(), u"decrypted"_s);
}

// A get or set that no extension takes must be answered, as XMPP requires an answer to each
// request. An empty text in the last column stands for no answer at all.
void tst_LoquoClient::injectIq_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("withMetadata");
    QTest::addColumn<QString>("answerText");

    const QString get = u"<iq xmlns='jabber:client' type='get' id='q1' from='romeo@montague.example/orchard'>"
                        "<query xmlns='urn:test:unknown'/></iq>"_s;
    QTest::newRow("plain-get") << get << false << u"Feature not implemented."_s;
    // For an encrypted request the text also mentions encryption, as a feature may well exist but
    // refuse to work that way.
    QTest::newRow("encrypted-get") << get << true
                                   << u"Feature not implemented or not supported with end-to-end encryption."_s;
    QTest::newRow("set")
        << u"<iq xmlns='jabber:client' type='set' id='q1' from='romeo@montague.example/orchard'>"
           "<x xmlns='urn:test:unknown'/></iq>"_s
        << false << u"Feature not implemented."_s;
    // Results, errors and anything that is no IQ are dropped without an answer.
    QTest::newRow("result") << u"<iq xmlns='jabber:client' type='result' id='q1' from='romeo@montague.example/orchard'/>"_s
                            << false << QString();
    QTest::newRow("error") << u"<iq xmlns='jabber:client' type='error' id='q1' from='romeo@montague.example/orchard'/>"_s
                           << true << QString();
    QTest::newRow("message")
        << u"<message xmlns='jabber:client' type='get' id='q1' from='romeo@montague.example/orchard'/>"_s << false
        << QString();
}

void tst_LoquoClient::injectIq()
{
    QFETCH(QString, xml);
    QFETCH(bool, withMetadata);
    QFETCH(QString, answerText);

    ClientFixture fixture;
    FakeE2eeExtension e2ee;
    fixture.client.setEncryptionExtension(&e2ee);
    QSignalSpy iqs(&fixture.client, &LoquoClient::iqReceived);
    QSignalSpy messages(&fixture.client, &LoquoClient::messageReceived);
    QVERIFY(fixture.establishSession());
    // Drops the login traffic, so that any "<iq" found later was written in reaction to the
    // injected element.
    fixture.server.clearReceived();

    fixture.client.injectIq(xmlToDom(xml), withMetadata ? std::optional(LoquoE2eeMetadata()) : std::nullopt);
    // The marker arrives after any answer the client wrote, so the bytes read next are complete,
    // even for the rows that expect no answer.
    QVERIFY(fixture.flush());
    const QByteArray written = fixture.server.received();
    QCOMPARE(iqs.size(), 0);
    QCOMPARE(messages.size(), 0);

    if (answerText.isEmpty()) {
        QVERIFY2(!written.contains("<iq"), written.constData());
        QCOMPARE(e2ee.encryptIqCalls, 0);
        return;
    }
    // The answer must be protected like the request: an encrypted request makes one call to the
    // extension, a plain one makes none even though an extension is set.
    QCOMPARE(e2ee.encryptIqCalls, withMetadata ? 1 : 0);
    const auto start = written.indexOf("<iq");
    QVERIFY2(start >= 0, written.constData());
    // Cuts out the first IQ, since the marker message follows in the same bytes and the parser
    // takes one root element. The 5 is the length of "</iq>", so the end tag is included.
    const QDomElement answer = xmlToDom(QString::fromUtf8(written.mid(start, written.indexOf("</iq>") + 5 - start)));
    QCOMPARE(answer.attribute(u"type"_s), u"error"_s);
    QCOMPARE(answer.attribute(u"id"_s), u"q1"_s);
    QCOMPARE(answer.attribute(u"to"_s), u"romeo@montague.example/orchard"_s);
    QCOMPARE(!Loquo::Private::firstChildElement(answer, u"encrypted", testNs).isNull(), withMetadata);
    // In the encrypted case the marker element replaces the error payload, so the condition and
    // the text can be read only from a plain answer.
    if (!withMetadata) {
        LoquoIq iq;
        iq.parse(answer);
        QCOMPARE(iq.error().type(), LoquoStanza::Error::Type::Cancel);
        QCOMPARE(iq.error().condition(), LoquoStanza::Error::Condition::FeatureNotImplemented);
        QCOMPARE(iq.error().text(), answerText);
    }
}

// The tag and the namespace are those of the first child. They are given only for requests; for
// anything else both stay empty, even when a child exists.
void tst_LoquoClient::checkIsIqRequest_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("isRequest");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("xmlns");

    QTest::newRow("get") << u"<iq type='get'><query xmlns='jabber:iq:version'/></iq>"_s << true << u"query"_s
                         << u"jabber:iq:version"_s;
    QTest::newRow("set") << u"<iq type='set'><block xmlns='urn:xmpp:blocking'/></iq>"_s << true << u"block"_s
                         << u"urn:xmpp:blocking"_s;
    // An IQ of type get without a payload still counts as a request, so callers have to cope with
    // an empty tag and namespace.
    QTest::newRow("no-child") << u"<iq type='get'/>"_s << true << QString() << QString();
    QTest::newRow("result") << u"<iq type='result'><query xmlns='jabber:iq:version'/></iq>"_s << false << QString()
                            << QString();
    QTest::newRow("no-type") << u"<iq><query xmlns='jabber:iq:version'/></iq>"_s << false << QString() << QString();
    // The type attribute alone is not enough: a message with type "get" is no IQ request.
    QTest::newRow("message") << u"<message type='get'><query xmlns='jabber:iq:version'/></message>"_s << false
                             << QString() << QString();
}

void tst_LoquoClient::checkIsIqRequest()
{
    QFETCH(QString, xml);
    QFETCH(bool, isRequest);
    QFETCH(QString, tag);
    QFETCH(QString, xmlns);

    const auto [request, childTag, childNs] = Loquo::Private::checkIsIqRequest(xmlToDom(xml));
    QCOMPARE(request, isRequest);
    QCOMPARE(childTag, tag);
    QCOMPARE(childNs, xmlns);
}

void tst_LoquoClient::sendIqReply()
{
    ClientFixture fixture;
    FakeE2eeExtension e2ee;
    QVERIFY(fixture.establishSession(&e2ee));

    // The type is wrong for an answer on purpose. sendIqReply() has to turn it into a result and
    // fill in the id and the address, so that handlers need not do so.
    LoquoIq answer(LoquoIq::Type::Set);
    Loquo::Private::sendIqReply(&fixture.client, u"req-1"_s, u"romeo@montague.example/orchard"_s, std::nullopt,
                                std::move(answer));
    QVERIFY(fixture.server.waitForReceived("req-1"));
    const QDomElement written = xmlToDom(QString::fromUtf8(fixture.server.received()));
    QCOMPARE(written.attribute(u"type"_s), u"result"_s);
    QCOMPARE(written.attribute(u"id"_s), u"req-1"_s);
    QCOMPARE(written.attribute(u"to"_s), u"romeo@montague.example/orchard"_s);
    // Without metadata the request was plain, and so is the answer, although an encryption
    // extension is set.
    QCOMPARE(e2ee.encryptIqCalls, 0);

    // An error answer stays one; the answer to an encrypted request is encrypted.
    fixture.server.clearReceived();
    Loquo::Private::sendIqReply(&fixture.client, u"req-2"_s, u"romeo@montague.example/orchard"_s,
                                LoquoE2eeMetadata(), LoquoIq(LoquoIq::Type::Error));
    QVERIFY(fixture.server.waitForReceived("req-2"));
    QVERIFY(fixture.server.received().contains("type=\"error\""));
    QVERIFY(fixture.server.received().contains(QByteArray("<encrypted xmlns=\"urn:test:e2ee\"/>")));
    QCOMPARE(e2ee.encryptIqCalls, 1);
}

void tst_LoquoClient::sendWithoutConnection()
{
    LoquoClient client(LoquoClient::WithoutExtensions);
    auto task = client.send(LoquoMessage(QString(), u"romeo@montague.example"_s, u"hi"_s, QString()));
    // With neither a connection nor stream management there is nothing to wait for, so the task is
    // finished on return and its continuation below runs at once.
    QVERIFY(task.isFinished());
    std::optional<LoquoError> error;
    task.then(this, [&error](LoquoSendResult &&result) {
        if (auto *e = std::get_if<LoquoError>(&result))
            error = *e;
    });
    QVERIFY(error);
    QCOMPARE(error->description, u"Couldn't write data to socket. No stream management enabled."_s);
    // The error carries a typed value next to its text, so callers can react to the cause without
    // comparing strings.
    QCOMPARE(error->value<Loquo::SendError>(), Loquo::SendError::SocketWriteError);
    QVERIFY(!client.sendPacket(LoquoPresence()));
}

void tst_LoquoClient::sendPacket()
{
    ClientFixture fixture;
    QVERIFY(fixture.establishSession());
    fixture.server.clearReceived();
    QVERIFY(fixture.client.sendPacket(LoquoPresence(LoquoPresence::Unavailable)));
    QVERIFY(fixture.server.waitForReceived("<presence type=\"unavailable\"/>"));
}

// The rows cross the kind of stanza with the presence of an extension. Without an extension
// sendSensitive() still sends, in plaintext; it does not fail.
void tst_LoquoClient::sendSensitive_data()
{
    QTest::addColumn<bool>("withExtension");
    QTest::addColumn<bool>("isMessage");
    QTest::addColumn<bool>("encrypted");

    QTest::newRow("message-without-extension") << false << true << false;
    QTest::newRow("message") << true << true << true;
    QTest::newRow("iq") << true << false << true;
    QTest::newRow("iq-without-extension") << false << false << false;
}

void tst_LoquoClient::sendSensitive()
{
    QFETCH(bool, withExtension);
    QFETCH(bool, isMessage);
    QFETCH(bool, encrypted);

    ClientFixture fixture;
    FakeE2eeExtension e2ee;
    if (withExtension)
        fixture.client.setEncryptionExtension(&e2ee);
    QVERIFY(fixture.establishSession());
    fixture.server.clearReceived();

    LoquoSendStanzaParams params;
    params.setEncryptionJids({ u"romeo@montague.example"_s });
    std::optional<LoquoSendResult> result;
    // The lambda is called on the spot, so both kinds of stanza give one task variable that can be
    // initialised in a single expression.
    LoquoTask<LoquoSendResult> task = [&] {
        if (isMessage)
            return fixture.client.sendSensitive(
                LoquoMessage(QString(), u"romeo@montague.example"_s, u"SECRET-BODY"_s, QString()), params);
        LoquoIq iq(LoquoIq::Type::Get);
        iq.setTo(u"romeo@montague.example/orchard"_s);
        iq.setId(u"plain-iq"_s);
        return fixture.client.sendSensitive(std::move(iq), params);
    }();
    // The encryption finished at once, so the bytes were written inside the call.
    QVERIFY(task.isFinished());
    task.then(this, [&result](LoquoSendResult &&r) { result = std::move(r); });
    QVERIFY(result && std::holds_alternative<Loquo::SendSuccess>(*result));
    // Stream management is not active in this session, so success means only that the bytes were
    // written, not that the server confirmed them.
    QVERIFY(!std::get<Loquo::SendSuccess>(*result).acknowledged);

    QVERIFY(fixture.flush());
    const QByteArray written = fixture.server.received();
    QCOMPARE(e2ee.encryptMessageCalls, withExtension && isMessage ? 1 : 0);
    QCOMPARE(e2ee.encryptIqCalls, withExtension && !isMessage ? 1 : 0);
    // The parameters must reach the extension unchanged, since they name the recipients to encrypt
    // for.
    if (withExtension)
        QCOMPARE(e2ee.lastParams->encryptionJids(), QList<QString> { u"romeo@montague.example"_s });
    if (isMessage) {
        // Only the public part travels: the fallback body, never the plaintext body.
        QCOMPARE(written.contains("SECRET-BODY"), !encrypted);
        QCOMPARE(written.contains("This message is encrypted."), encrypted);
        // The store hint is set by the fake extension, not by the test. Finding it proves that the
        // message returned by the extension was sent, and not the original.
        QCOMPARE(written.contains("<store xmlns=\"urn:xmpp:hints\"/>"), encrypted);
    } else {
        QVERIFY(written.contains("plain-iq"));
        QCOMPARE(written.contains("<encrypted xmlns=\"urn:test:e2ee\"/>"), encrypted);
    }
}

void tst_LoquoClient::sendSensitiveLater()
{
    ClientFixture fixture;
    FakeE2eeExtension e2ee;
    // Makes the extension hold back its result, so the test decides when the encryption completes.
    e2ee.pendingMessageEncryption = true;
    QVERIFY(fixture.establishSession(&e2ee));

    auto task = fixture.client.sendSensitive(
        LoquoMessage(QString(), u"romeo@montague.example"_s, u"SECRET"_s, QString()));
    // The send task stays open as long as the encryption does. Calling delayedMessage() completes
    // the encryption, the write and the task within that one call.
    QVERIFY(!task.isFinished());
    QVERIFY(e2ee.delayedMessage);
    e2ee.delayedMessage();
    QVERIFY(task.isFinished());
    QVERIFY(fixture.server.waitForReceived("This message is encrypted."));

    // A presence is never encrypted.
    fixture.client.sendSensitive(LoquoPresence(LoquoPresence::Unavailable));
    QVERIFY(fixture.server.waitForReceived("<presence type=\"unavailable\"/>"));
    // The counters still stand at the one message sent before, so the presence went past the
    // extension.
    QCOMPARE(e2ee.encryptMessageCalls, 1);
    QCOMPARE(e2ee.encryptIqCalls, 0);
}

void tst_LoquoClient::sendSensitiveEncryptionError()
{
    ClientFixture fixture;
    FakeE2eeExtension e2ee;
    // With this set, the extension refuses both messages and IQs, so both ways of sending can be
    // checked in one session.
    e2ee.encryptionError = LoquoError { u"No trusted keys"_s, {} };
    QVERIFY(fixture.establishSession(&e2ee));

    std::optional<LoquoSendResult> result;
    fixture.client.sendSensitive(LoquoMessage(QString(), u"romeo@montague.example"_s, u"SECRET"_s, QString()))
        .then(this, [&result](LoquoSendResult &&r) { result = std::move(r); });
    QVERIFY(result && std::holds_alternative<LoquoError>(*result));
    // The extension's own error is passed on as it is, and the task ends with it at once, without
    // a round trip to the server.
    QCOMPARE(std::get<LoquoError>(*result).description, u"No trusted keys"_s);

    std::optional<LoquoClient::IqResult> iqResult;
    fixture.client.sendSensitiveIq(LoquoPingIq()).then(this, [&iqResult](LoquoClient::IqResult &&r) {
        iqResult = std::move(r);
    });
    QVERIFY(iqResult && std::holds_alternative<LoquoError>(*iqResult));
    QCOMPARE(std::get<LoquoError>(*iqResult).description, u"No trusted keys"_s);

    // Checks the important part of a failed encryption: nothing may be sent in plaintext instead.
    // After the marker has arrived, neither the body nor any IQ may be among the bytes.
    QVERIFY(fixture.flush());
    QVERIFY(!fixture.server.received().contains("SECRET"));
    QVERIFY(!fixture.server.received().contains("<iq"));
}

// reply() follows the message it answers: without metadata it sends in plaintext even though an
// extension is set, and with metadata it goes through encryption.
void tst_LoquoClient::replyWithoutMetadata()
{
    ClientFixture fixture;
    FakeE2eeExtension e2ee;
    QVERIFY(fixture.establishSession(&e2ee));

    fixture.client.reply(LoquoMessage(QString(), u"romeo@montague.example"_s, u"plain reply"_s, QString()),
                         std::nullopt);
    QVERIFY(fixture.server.waitForReceived("plain reply"));
    QCOMPARE(e2ee.encryptMessageCalls, 0);

    fixture.client.reply(LoquoMessage(QString(), u"romeo@montague.example"_s, u"SECRET reply"_s, QString()),
                         LoquoE2eeMetadata());
    QVERIFY(fixture.server.waitForReceived("This message is encrypted."));
    QCOMPARE(e2ee.encryptMessageCalls, 1);
    QVERIFY(!fixture.server.received().contains("SECRET"));
}

// sendIq() leaves the encryption extension out in both directions, so the answer comes back as the
// element the server sent. The request and the answer are paired by the id "version-1".
void tst_LoquoClient::sendIqUnencrypted()
{
    ClientFixture fixture;
    FakeE2eeExtension e2ee;
    QVERIFY(fixture.establishSession(&e2ee));

    const auto result = capture(fixture.client.sendIq(requestTo(romeoOrchard, u"version-1"_s), LoquoSendStanzaParams()),
                                this);
    QVERIFY(fixture.server.waitForReceived("version-1"));
    QCOMPARE(e2ee.encryptIqCalls, 0);
    QVERIFY(!fixture.server.received().contains("urn:test:e2ee"));

    fixture.server.send("<iq type='result' id='version-1' from='romeo@montague.example/orchard'/>");
    QTRY_VERIFY(result->has_value());
    QVERIFY(std::holds_alternative<QDomElement>(**result));
    QCOMPARE(std::get<QDomElement>(**result).attribute(u"id"_s), u"version-1"_s);
}

// The columns name either the first child expected in the result or the text of the expected
// error; the test takes an empty error text to mean success.
void tst_LoquoClient::sendSensitiveIq_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("decryptionFails");
    QTest::addColumn<QString>("resultTag");
    QTest::addColumn<QString>("errorText");

    const QByteArray encryptedAnswer = "<iq type='result' id='enc-1' from='romeo@montague.example/orchard'>"
                                       "<encrypted xmlns='urn:test:e2ee'/></iq>";
    // The expected tag "query" does not occur in what the server sends; it is in the extension's
    // decryptedAnswer. Finding it proves that the decrypted element was handed on.
    QTest::newRow("decrypted") << encryptedAnswer << false << u"query"_s << QString();
    // Reported as not encrypted: the answer element is handed on unchanged.
    QTest::newRow("not-encrypted") << QByteArray("<iq type='result' id='enc-1' from='romeo@montague.example/orchard'>"
                                                 "<plain xmlns='urn:test:plain'/></iq>")
                                   << false << u"plain"_s << QString();
    QTest::newRow("decryption-fails") << encryptedAnswer << true << QString() << u"Cannot decrypt"_s;
    // A peer that could not read the request answers with a plain error. It must reach the caller
    // with the peer's own text "gone" and not end as a decryption failure.
    QTest::newRow("peer-error") << QByteArray("<iq type='error' id='enc-1' from='romeo@montague.example/orchard'>"
                                              "<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
                                              "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>gone</text></error></iq>")
                                << false << QString() << u"gone"_s;
}

void tst_LoquoClient::sendSensitiveIq()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, decryptionFails);
    QFETCH(QString, resultTag);
    QFETCH(QString, errorText);

    ClientFixture fixture;
    FakeE2eeExtension e2ee;
    e2ee.decryptedAnswer = u"<iq type='result' id='enc-1'><query xmlns='jabber:iq:version'/></iq>"_s;
    if (decryptionFails)
        e2ee.decryptionError = LoquoError { u"Cannot decrypt"_s, {} };
    QVERIFY(fixture.establishSession(&e2ee));

    const auto result = capture(fixture.client.sendSensitiveIq(requestTo(romeoOrchard, u"enc-1"_s)),
                                this);
    QVERIFY(fixture.server.waitForReceived("<encrypted xmlns=\"urn:test:e2ee\"/>"));
    // Writing the request does not finish the task; the caller has to wait for the peer's answer
    // and its decryption.
    QVERIFY(!result->has_value());
    fixture.server.send(answer);
    QTRY_VERIFY(result->has_value());

    if (errorText.isEmpty()) {
        QVERIFY(std::holds_alternative<QDomElement>(**result));
        QCOMPARE(std::get<QDomElement>(**result).firstChildElement().tagName(), resultTag);
    } else {
        QVERIFY(std::holds_alternative<LoquoError>(**result));
        QCOMPARE(std::get<LoquoError>(**result).description, errorText);
    }
    // An error answer of the peer is handed on without decryption.
    QCOMPARE(e2ee.decryptIqCalls, answer.contains("type='error'") ? 0 : 1);
}

void tst_LoquoClient::sendSensitiveIqWithoutExtensionAtAnswer()
{
    ClientFixture fixture;
    FakeE2eeExtension e2ee;
    QVERIFY(fixture.establishSession(&e2ee));

    const auto result = capture(fixture.client.sendSensitiveIq(requestTo(romeoOrchard, u"enc-2"_s)),
                                this);
    QVERIFY(fixture.server.waitForReceived("enc-2"));
    // Taken away between request and answer. The client looks the extension up again when the
    // answer comes, so the missing one gives an error instead of a call through an old pointer or
    // an undecrypted result.
    fixture.client.setEncryptionExtension(nullptr);
    fixture.server.send("<iq type='result' id='enc-2' from='romeo@montague.example/orchard'>"
                        "<encrypted xmlns='urn:test:e2ee'/></iq>");
    QTRY_VERIFY(result->has_value());
    QVERIFY(std::holds_alternative<LoquoError>(**result));
    QCOMPARE(std::get<LoquoError>(**result).description, u"No decryption extension found."_s);
    QCOMPARE(std::get<LoquoError>(**result).value<Loquo::SendError>(), Loquo::SendError::EncryptionError);
    // The extension object still exists, so this counter proves that the client no longer uses it.
    QCOMPARE(e2ee.decryptIqCalls, 0);
}

void tst_LoquoClient::destroyedWithPendingRequests()
{
    // The client goes while plain and encrypted requests wait: they end as cancelled, and the
    // client's own continuations, whose context is gone, do not run.
    FakeE2eeExtension e2ee;
    std::shared_ptr<std::optional<LoquoClient::IqResult>> plain;
    std::shared_ptr<std::optional<LoquoClient::IqResult>> encrypted;
    std::shared_ptr<std::optional<LoquoClient::EmptyResult>> generic;
    {
        // The fixture ends with this block and takes the client with it. The extension and the
        // three results are declared outside, because they are used or read after that.
        ClientFixture fixture;
        QVERIFY(fixture.establishSession(&e2ee));
        plain = capture(fixture.client.sendIq(requestTo(romeoOrchard, u"p-1"_s)), this);
        encrypted = capture(fixture.client.sendSensitiveIq(requestTo(romeoOrchard, u"e-1"_s)), this);
        generic = capture(fixture.client.sendGenericIq(requestTo(romeoOrchard, u"g-1"_s)), this);
        QVERIFY(fixture.server.waitForReceived("g-1"));
    }
    // The plain request is connected directly to the test's continuation, so it gets the
    // cancellation. The other two results pass through a step that belongs to the client and is
    // gone by then, so they stay empty.
    QVERIFY(plain->has_value());
    QCOMPARE(std::get<LoquoError>(**plain).description, u"IQ has been cancelled."_s);
    QVERIFY(!encrypted->has_value());
    QVERIFY(!generic->has_value());
    QCOMPARE(e2ee.decryptIqCalls, 0);
}

// sendGenericIq() is for requests where only success matters, so a payload in the result is
// dropped. An error still comes with its text and its condition.
void tst_LoquoClient::sendGenericIq_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("empty-result") << QByteArray("<iq type='result' id='g-1' from='capulet.example'/>") << QString();
    QTest::newRow("result-with-payload")
        << QByteArray("<iq type='result' id='g-1' from='capulet.example'><query xmlns='jabber:iq:version'/></iq>")
        << QString();
    QTest::newRow("error")
        << QByteArray("<iq type='error' id='g-1' from='capulet.example'><error type='cancel'>"
                      "<not-allowed xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
                      "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>No.</text></error></iq>")
        << u"No."_s;
}

void tst_LoquoClient::sendGenericIq()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, errorText);

    ClientFixture fixture;
    QVERIFY(fixture.establishSession());
    fixture.server.clearReceived();

    LoquoIq iq(LoquoIq::Type::Set);
    iq.setTo(u"capulet.example"_s);
    iq.setId(u"g-1"_s);
    std::optional<LoquoClient::EmptyResult> result;
    fixture.client.sendGenericIq(std::move(iq)).then(this, [&result](LoquoClient::EmptyResult &&r) {
        result = std::move(r);
    });
    QVERIFY(fixture.server.waitForReceived("g-1"));
    fixture.server.send(answer);
    QTRY_VERIFY(result);
    if (errorText.isEmpty()) {
        QVERIFY(std::holds_alternative<Loquo::Success>(*result));
    } else {
        QVERIFY(std::holds_alternative<LoquoError>(*result));
        const LoquoError &error = std::get<LoquoError>(*result);
        QCOMPARE(error.description, errorText);
        // The whole stanza error is kept as the value inside the general error, so a caller can
        // still ask for its condition.
        QCOMPARE(error.value<LoquoStanza::Error>()->condition(), LoquoStanza::Error::Condition::NotAllowed);
    }
}

void tst_LoquoClient::stateSignals()
{
    ClientFixture fixture;
    QList<LoquoClient::State> states;
    QStringList signalOrder;
    // States and signals go into one list, which shows their order. The states are logged as
    // numbers, with "state:0" for disconnected and "state:2" for connected.
    connect(&fixture.client, &LoquoClient::stateChanged, this, [&](LoquoClient::State state) {
        states << state;
        signalOrder << u"state:%1"_s.arg(int(state));
    });
    connect(&fixture.client, &LoquoClient::connected, this, [&] { signalOrder << u"connected"_s; });
    connect(&fixture.client, &LoquoClient::disconnected, this, [&] { signalOrder << u"disconnected"_s; });

    QVERIFY(fixture.connectClient());
    QCOMPARE(fixture.client.state(), LoquoClient::ConnectingState);
    QVERIFY(states.contains(LoquoClient::ConnectingState));
    QVERIFY(!signalOrder.contains(u"connected"_s));

    fixture.sendStreamHeader();
    fixture.server.send("<stream:features/>");
    QTRY_VERIFY(signalOrder.contains(u"connected"_s));
    QCOMPARE(fixture.client.state(), LoquoClient::ConnectedState);
    // The connected signal comes directly before the change of state. The entry right after it is
    // checked, so nothing may be reported between the two.
    QCOMPARE(signalOrder.at(signalOrder.indexOf(u"connected"_s) + 1), u"state:2"_s);
    // Without authentication no presence is sent.
    QVERIFY(fixture.flush());
    QVERIFY(!fixture.server.received().contains("<presence"));

    fixture.server.closeConnection();
    QTRY_VERIFY(signalOrder.contains(u"disconnected"_s));
    // The same order holds on the way down: disconnected first, then the new state.
    QCOMPARE(signalOrder.at(signalOrder.indexOf(u"disconnected"_s) + 1), u"state:0"_s);
    QCOMPARE(fixture.client.state(), LoquoClient::DisconnectedState);
}

void tst_LoquoClient::presenceAfterLogin()
{
    ClientFixture fixture;
    fixture.configuration.setResource(u"balcony"_s);
    LoquoPresence presence;
    presence.setStatusText(u"In the orchard"_s);
    QSignalSpy connected(&fixture.client, &LoquoClient::connected);
    QVERIFY(fixture.establishAuthenticatedSession(presence));
    QCOMPARE(connected.size(), 1);
    QVERIFY(fixture.client.isAuthenticated());
    // The configuration now holds the full address from the bind result, which the server decides,
    // and not just the bare one that was set.
    QCOMPARE(fixture.client.configuration().jid(), u"juliet@capulet.example/balcony"_s);
    QVERIFY(fixture.server.waitForReceived("<status>In the orchard</status>"));
    QCOMPARE(fixture.client.streamManagementState(), LoquoClient::WithoutStreamManagement);

    // An available presence while disconnected connects again with the configuration held.
    QSignalSpy disconnected(&fixture.client, &LoquoClient::disconnected);
    // Automatic reconnection is off in the fixture, so the new connection below can only come from
    // setClientPresence().
    fixture.server.closeConnection();
    QVERIFY(disconnected.wait());
    LoquoPresence back;
    back.setStatusText(u"Back again"_s);
    fixture.client.setClientPresence(back);
    QVERIFY(fixture.server.waitForConnection(fixture.server.connectionCount() + 1));
    QCOMPARE(fixture.client.clientPresence().statusText(), u"Back again"_s);
}

// Logging out without a connection still changes the presence held and leaves the timer stopped,
// so that no later attempt logs the user in again. It is not an error.
void tst_LoquoClient::disconnectFromServerWhileDisconnected()
{
    LoquoClient client(LoquoClient::WithoutExtensions);
    QSignalSpy errors(&client, &LoquoClient::errorOccurred);
    client.disconnectFromServer();
    QCOMPARE(client.clientPresence().type(), LoquoPresence::Unavailable);
    QCOMPARE(client.clientPresence().statusText(), u"Logged out"_s);
    QVERIFY(!reconnectTimer(client)->isActive());
    QCOMPARE(errors.size(), 0);
}

void tst_LoquoClient::disconnectFromServer()
{
    ClientFixture fixture;
    QVERIFY(fixture.establishAuthenticatedSession());
    QVERIFY(fixture.server.waitForReceived("<presence"));
    fixture.server.clearReceived();
    QSignalSpy disconnected(&fixture.client, &LoquoClient::disconnected);

    fixture.client.disconnectFromServer();
    QVERIFY(fixture.server.waitForReceived("</stream:stream>"));
    const QByteArray written = fixture.server.received();
    QVERIFY2(written.contains("<presence type=\"unavailable\"><status>Logged out</status></presence>"),
             written.constData());
    // The server has to get the unavailable presence while the stream is still open; after the
    // closing tag nothing more may be sent.
    QVERIFY(written.indexOf("<presence") < written.indexOf("</stream:stream>"));
    QTRY_COMPARE(disconnected.size(), 1);
    // A logout that the user asked for must not start a reconnection.
    QVERIFY(!reconnectTimer(fixture.client)->isActive());
}

void tst_LoquoClient::setClientPresence()
{
    ClientFixture fixture;
    QVERIFY(fixture.establishAuthenticatedSession());
    QVERIFY(fixture.server.waitForReceived("<presence"));
    fixture.server.clearReceived();

    LoquoPresence away;
    away.setStatusText(u"away for a while"_s);
    fixture.client.setClientPresence(away);
    QVERIFY(fixture.server.waitForReceived("away for a while"));
    QCOMPARE(fixture.client.clientPresence().statusText(), u"away for a while"_s);

    QSignalSpy disconnected(&fixture.client, &LoquoClient::disconnected);
    // An unavailable presence is a logout. It goes out with the status text of the caller, "bye",
    // and not with the default one that disconnectFromServer() uses.
    LoquoPresence gone(LoquoPresence::Unavailable);
    gone.setStatusText(u"bye"_s);
    fixture.client.setClientPresence(gone);
    QVERIFY(fixture.server.waitForReceived("</stream:stream>"));
    QVERIFY(fixture.server.received().contains("<status>bye</status>"));
    QTRY_COMPARE(disconnected.size(), 1);
}

void tst_LoquoClient::switchingAccountsCancelsRequests()
{
    ClientFixture fixture;
    QVERIFY(fixture.establishSession());

    // Returns the pending result only once the server has the request, and a null pointer if it
    // does not arrive. The test therefore has to check the pointer before it uses the result.
    const auto sendPending = [&fixture, this](const QString &id) {
        auto result = capture(fixture.client.sendIq(requestTo(romeoOrchard, id)), this);
        return fixture.server.waitForReceived(id.toUtf8()) ? result : nullptr;
    };

    // Another account: the request of the previous one ends at once, before the new login.
    const auto otherAccount = sendPending(u"other-account"_s);
    QVERIFY(otherAccount);
    LoquoConfiguration romeo = fixture.configuration;
    romeo.setJid(u"romeo@montague.example"_s);
    fixture.client.connectToServer(romeo);
    // No event loop has run since connectToServer(), so the old request was ended inside that
    // call. Left open, it could be answered in the session of the other account.
    QVERIFY(otherAccount->has_value());
    QVERIFY(std::holds_alternative<LoquoError>(**otherAccount));
    QCOMPARE(std::get<LoquoError>(**otherAccount).description, u"IQ has been cancelled."_s);
    QCOMPARE(fixture.client.configuration().jidBare(), u"romeo@montague.example"_s);
}

void tst_LoquoClient::resumption_data()
{
    QTest::addColumn<bool>("sameAccount");

    QTest::newRow("same-account-resumes") << true;
    // The stream of the previous account is neither resumed nor are its requests answered.
    QTest::newRow("other-account-starts-afresh") << false;
}

// The first part is the same for both rows: log in, enable stream management, leave a request
// unanswered and lose the connection. Only the account of the next login decides whether that
// session is resumed or given up.
void tst_LoquoClient::resumption()
{
    QFETCH(bool, sameAccount);

    ClientFixture fixture;
    fixture.configuration.setDisabledSaslMechanisms({});
    QVERIFY(fixture.connectClient());
    QVERIFY(fixture.answerLogin("<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
                                "<sm xmlns='urn:xmpp:sm:3'/></stream:features>"));
    QVERIFY(fixture.answerBind());
    // Counting starts here, so the earlier bind request is not among the stanzas the server
    // acknowledges later. Only the presence and the request "kept" are, which gives h = 2.
    QVERIFY(fixture.server.waitForReceived("<enable"));
    fixture.server.send("<enabled xmlns='urn:xmpp:sm:3' id='sm-1' resume='true'/>");
    QTRY_VERIFY(fixture.client.isConnected());
    QCOMPARE(fixture.client.streamManagementState(), LoquoClient::NewManagedStream);
    QVERIFY(fixture.server.waitForReceived("<presence"));

    const auto pending = capture(fixture.client.sendIq(requestTo(romeoOrchard, u"kept"_s)), this);
    QVERIFY(fixture.server.waitForReceived("kept"));
    QSignalSpy disconnected(&fixture.client, &LoquoClient::disconnected);
    fixture.server.closeConnection();
    QVERIFY(disconnected.wait());
    // The stream can be resumed: the request waits.
    QVERIFY(!pending->has_value());

    QSignalSpy connected(&fixture.client, &LoquoClient::connected);
    LoquoConfiguration next = fixture.configuration;
    if (!sameAccount)
        next.setJid(u"romeo@montague.example"_s);
    fixture.client.connectToServer(next);
    // Checked right after the call: with the same account the request goes on waiting for the
    // resumption, with another one it has already ended.
    QCOMPARE(pending->has_value(), !sameAccount);
    QVERIFY(fixture.server.waitForConnection(2));
    QVERIFY(fixture.server.waitForReceived("<stream:stream"));
    QVERIFY(fixture.answerLogin("<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
                                "<sm xmlns='urn:xmpp:sm:3'/></stream:features>"));

    if (!sameAccount) {
        // Kept in the stream management queue, the request ends with the queue.
        QCOMPARE(std::get<LoquoError>(**pending).value<Loquo::SendError>(), Loquo::SendError::Disconnected);
        // This IQ is the bind request of a fresh session. Waiting for it shows that the client has
        // made its choice, so the missing resume element means something.
        QVERIFY(fixture.server.waitForReceived("</iq>"));
        QVERIFY2(!fixture.server.received().contains("<resume"), fixture.server.received().constData());
        QVERIFY(fixture.server.received().contains("urn:ietf:params:xml:ns:xmpp-bind"));
        return;
    }

    // The resume request takes the place of resource binding and names the session by the id from
    // the first login.
    QVERIFY(fixture.server.waitForReceived("previd=\"sm-1\""));
    fixture.server.clearReceived();
    // The server got the presence and the request (h = 2): nothing needs resending.
    fixture.server.send("<resumed xmlns='urn:xmpp:sm:3' h='2' previd='sm-1'/>");
    QVERIFY(connected.wait());
    QCOMPARE(fixture.client.state(), LoquoClient::ConnectedState);
    QCOMPARE(fixture.client.streamManagementState(), LoquoClient::ResumedManagedStream);
    QVERIFY(fixture.flush());
    // The server still knows the presence of a resumed session, so it must not be sent again.
    QVERIFY2(!fixture.server.received().contains("<presence"), fixture.server.received().constData());

    // The answer arrives on the second connection for a request written on the first. The client
    // must have kept the id "kept" across the resumption to match the two.
    fixture.server.send("<iq type='result' id='kept' from='romeo@montague.example/orchard'/>");
    QTRY_VERIFY(pending->has_value());
    QVERIFY(std::holds_alternative<QDomElement>(**pending));
}

void tst_LoquoClient::sendMessage()
{
    ClientFixture fixture;
    QVERIFY(fixture.establishSession());
    fixture.server.clearReceived();
    fixture.client.sendMessage(u"romeo@montague.example"_s, u"Wherefore art thou?"_s);
    QVERIFY(fixture.server.waitForReceived("</message>"));
    const QDomElement message = xmlToDom(QString::fromUtf8(fixture.server.received()));
    QCOMPARE(message.attribute(u"to"_s), u"romeo@montague.example"_s);
    QCOMPARE(message.attribute(u"type"_s), u"chat"_s);
    // The client leaves out its own address, as the server fills in the sender of what it passes
    // on.
    QVERIFY(!message.hasAttribute(u"from"_s));
    QCOMPARE(message.firstChildElement(u"body"_s).text(), u"Wherefore art thou?"_s);
}

void tst_LoquoClient::setLogger()
{
    LoquoClient client(LoquoClient::WithoutExtensions);
    QSignalSpy changed(&client, &LoquoClient::loggerChanged);
    LoquoLogger logger;
    // With signal logging the lines arrive as the message signal, which the spy below can count.
    logger.setLoggingType(LoquoLogger::SignalLogging);
    QSignalSpy lines(&logger, &LoquoLogger::message);

    client.setLogger(&logger);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(client.logger(), &logger);
    client.setLogger(&logger);
    // Setting the same logger again is no change, so the count stays at 1 and the signal is not
    // repeated.
    QCOMPARE(changed.size(), 1);

    // Lines of the connection rise to the client and its logger.
    Q_EMIT client.stream()->logMessage(LoquoLogger::InformationMessage, u"from the connection"_s);
    QCOMPARE(lines.size(), 1);

    // A null logger is allowed and switches logging off. The line emitted after it no longer
    // reaches the old logger, whose count stays at 1.
    client.setLogger(nullptr);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().first().value<LoquoLogger *>(), nullptr);
    Q_EMIT client.stream()->logMessage(LoquoLogger::InformationMessage, u"dropped"_s);
    QCOMPARE(lines.size(), 1);
}

// The attempts are those made after the first failure. The delay goes up after five, ten and
// fifteen of them, from 10 to 20, 40 and 60 seconds, and stays at 60. The rows sit on both sides
// of each step up to fifteen.
void tst_LoquoClient::reconnectDelays_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("delay");

    QTest::newRow("first-failure") << 0 << 10000;
    QTest::newRow("four-attempts") << 4 << 10000;
    QTest::newRow("five-attempts") << 5 << 20000;
    QTest::newRow("nine-attempts") << 9 << 20000;
    QTest::newRow("ten-attempts") << 10 << 40000;
    QTest::newRow("fourteen-attempts") << 14 << 40000;
    QTest::newRow("fifteen-attempts") << 15 << 60000;
    QTest::newRow("twenty-attempts") << 20 << 60000;
}

void tst_LoquoClient::reconnectDelays()
{
    QFETCH(int, attempts);
    QFETCH(int, delay);

    ClientFixture fixture;
    fixture.configuration.setAutoReconnectionEnabled(true);
    // Nobody listens on the port any more: every attempt is refused.
    fixture.server.close();
    QSignalSpy errors(&fixture.client, &LoquoClient::error);
    QTimer *timer = reconnectTimer(fixture.client);

    fixture.client.connectToServer(fixture.configuration);
    QVERIFY(errors.wait());
    QCOMPARE(errors.last().first().value<LoquoClient::Error>(), LoquoClient::SocketError);
    QCOMPARE(timer->interval(), 10000);
    for (int i = 0; i < attempts; ++i) {
        // Stops the timer and calls its slot by name, so an attempt that would be due after 10
        // seconds or more is made at once. The wait that follows lets it fail before the next
        // begins, so the attempts are counted one by one.
        timer->stop();
        QMetaObject::invokeMethod(&fixture.client, "_q_reconnect");
        QVERIFY(errors.wait());
    }
    // The last failure must have started the timer again, since the interval alone would keep its
    // value on a stopped timer.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), delay);
}

void tst_LoquoClient::sessionResetsReconnectDelay()
{
    ClientFixture fixture;
    fixture.configuration.setAutoReconnectionEnabled(true);
    // The port is remembered before the server closes, because the configuration points to it and
    // the server has to come back on the same one.
    const quint16 port = fixture.server.port();
    fixture.server.close();
    QSignalSpy errors(&fixture.client, &LoquoClient::error);
    QTimer *timer = reconnectTimer(fixture.client);

    fixture.client.connectToServer(fixture.configuration);
    QVERIFY(errors.wait());
    for (int i = 0; i < 5; ++i) {
        timer->stop();
        QMetaObject::invokeMethod(&fixture.client, "_q_reconnect");
        QVERIFY(errors.wait());
    }
    // Five attempts after the first failure bring the delay to the second step. Without this the
    // return to 10 seconds at the end would prove nothing.
    QCOMPARE(timer->interval(), 20000);

    // The server is back: the next attempt opens a session, and the run of failures is over.
    QVERIFY(fixture.server.QTcpServer::listen(QHostAddress::LocalHost, port));
    timer->stop();
    QMetaObject::invokeMethod(&fixture.client, "_q_reconnect");
    QVERIFY(fixture.server.waitForConnection());
    QVERIFY(fixture.server.waitForReceived("<stream:stream"));
    fixture.sendStreamHeader();
    fixture.server.send("<stream:features/>");
    QTRY_VERIFY(fixture.client.isConnected());

    // Ends the session and the listener together, so the loss of the connection is the error
    // waited for next.
    fixture.server.closeConnection();
    fixture.server.close();
    QVERIFY(errors.wait());
    QCOMPARE(errors.last().first().value<LoquoClient::Error>(), LoquoClient::SocketError);
    QVERIFY(timer->isActive());
    // Back at the first step: a session that was opened clears the count of failures, however many
    // came before it.
    QCOMPARE(timer->interval(), 10000);
}

void tst_LoquoClient::conflictBlocksReconnection()
{
    ClientFixture fixture;
    fixture.configuration.setAutoReconnectionEnabled(true);
    QSignalSpy errors(&fixture.client, &LoquoClient::error);
    QVERIFY(fixture.establishSession());
    QTimer *timer = reconnectTimer(fixture.client);

    // A conflict means that another login has taken over the session. Reconnecting would throw
    // that one out in turn, and the two could go on replacing each other without end.
    fixture.server.send("<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"
                        "</stream:stream>");
    QVERIFY(errors.wait());
    QCOMPARE(errors.last().first().value<LoquoClient::Error>(), LoquoClient::XmppStreamError);
    QCOMPARE(fixture.client.xmppStreamError(), int(LoquoStanza::Error::Condition::Conflict));
    QVERIFY(!timer->isActive());
    QTRY_COMPARE(fixture.client.state(), LoquoClient::DisconnectedState);

    // A socket error after the conflict is reported, but starts no reconnection.
    fixture.server.close();
    fixture.client.connectToServer(fixture.configuration);
    QVERIFY(errors.wait());
    QCOMPARE(errors.last().first().value<LoquoClient::Error>(), LoquoClient::SocketError);
    // The block outlasts the connection that caused it, as even an explicit connectToServer() with
    // reconnection enabled in its configuration does not bring the timer back here.
    QVERIFY(!timer->isActive());
}

void tst_LoquoClient::ignoredStreamError()
{
    ClientFixture fixture;
    fixture.client.setIgnoredStreamErrors({ Loquo::StreamError::PolicyViolation });
    QSignalSpy errors(&fixture.client, &LoquoClient::error);
    QSignalSpy errorsOccurred(&fixture.client, &LoquoClient::errorOccurred);
    QSignalSpy disconnected(&fixture.client, &LoquoClient::disconnected);
    QVERIFY(fixture.establishSession());

    fixture.server.send("<stream:error><policy-violation xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                        "</stream:error></stream:stream>");
    // Ignoring an error silences only its report; the stream still ends. Waiting for the
    // disconnect makes sure that the error was handled before the signals are counted.
    QVERIFY(disconnected.wait());
    QCOMPARE(errors.size(), 0);
    QCOMPARE(errorsOccurred.size(), 0);
}

void tst_LoquoClient::noReconnectionWhenDisabled()
{
    ClientFixture fixture;
    fixture.server.close();
    QSignalSpy errors(&fixture.client, &LoquoClient::errorOccurred);
    QTimer *timer = reconnectTimer(fixture.client);

    fixture.client.connectToServer(fixture.configuration);
    QVERIFY(errors.wait());
    // The error is still reported to the application, which is then the one to decide about
    // another attempt.
    QVERIFY(!timer->isActive());

    // A timer that expires after reconnection was switched off does nothing.
    QMetaObject::invokeMethod(&fixture.client, "_q_reconnect");
    QCOMPARE(fixture.client.state(), LoquoClient::DisconnectedState);
    // The state of the socket shows that no attempt was even begun, which the client's own state
    // alone might not tell.
    QCOMPARE(fixture.client.stream()->socket()->state(), QAbstractSocket::UnconnectedState);
}

void tst_LoquoClient::errorPayload()
{
    ClientFixture fixture;
    QSignalSpy errors(&fixture.client, &LoquoClient::errorOccurred);
    QVERIFY(fixture.establishSession());

    fixture.server.send("<stream:error><system-shutdown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                        "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams'>maintenance</text></stream:error>");
    QVERIFY(errors.wait());
    const auto error = errors.first().first().value<LoquoError>();
    // The description joins the condition and the text from the server, so the log is readable,
    // while the typed value below is what code should test.
    QCOMPARE(error.description, u"Received stream error (system-shutdown): maintenance"_s);
    QCOMPARE(error.value<Loquo::StreamError>(), Loquo::StreamError::SystemShutdown);

    fixture.server.close();
    fixture.server.closeConnection();
    // The old connection has to be gone before the next attempt, so that the error waited for
    // belongs to the refused connection.
    QTRY_COMPARE(fixture.client.state(), LoquoClient::DisconnectedState);
    fixture.client.connectToServer(fixture.configuration);
    QVERIFY(errors.wait());
    // The payload type depends on the source of the error: a stream error carries a StreamError, a
    // socket error the code of QAbstractSocket.
    QCOMPARE(errors.last().first().value<LoquoError>().value<QAbstractSocket::SocketError>(),
             QAbstractSocket::ConnectionRefusedError);
}

// A QCoreApplication is enough here, as the client and the loopback server need an event loop but
// no windows.
QTEST_GUILESS_MAIN(tst_LoquoClient)
#include "tst_loquoclient.moc"

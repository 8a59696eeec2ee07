// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosslserver.h"
#include "testcertificates.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Checks over a loopback connection what LoquoSslServer hands out through newConnection and when
// it loads the certificates into that socket. initTestCase() runs first and fills m_certificates,
// which the other tests read. material() then runs once for each row of material_data(), while
// caCertificatesAppend() checks the stored list without listening.
class tst_LoquoSslServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void material_data();
    void material();
    void caCertificatesAppend();

private:
    QTemporaryDir m_dir;
    TestCertificates m_certificates;
};

void tst_LoquoSslServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_certificates.create(m_dir.path(), { u"localhost"_s }), qPrintable(m_certificates.errorString()));
}

void tst_LoquoSslServer::material_data()
{
    QTest::addColumn<bool>("withCertificate");
    QTest::addColumn<bool>("withKey");

    QTest::newRow("both") << true << true;
    QTest::newRow("certificate-only") << true << false;
    QTest::newRow("key-only") << false << true;
    QTest::newRow("none") << false << false;
}

void tst_LoquoSslServer::material()
{
    QFETCH(bool, withCertificate);
    QFETCH(bool, withKey);

    LoquoSslServer server;
    if (withCertificate)
        server.setLocalCertificate(m_certificates.certificate());
    if (withKey)
        server.setPrivateKey(m_certificates.key());
    server.addCaCertificates({ m_certificates.caCertificate() });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    QSignalSpy spy(&server, qOverload<QSslSocket *>(&LoquoSslServer::newConnection));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // The connection is made asynchronously, so the signal cannot arrive before wait() runs the
    // event loop.
    QVERIFY(spy.wait());

    // The socket comes without a parent, so the test has to take ownership or it would leak.
    std::unique_ptr<QSslSocket> socket(spy.at(0).at(0).value<QSslSocket *>());
    QVERIFY(socket);
    QCOMPARE(socket->parent(), nullptr);
    QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    QVERIFY(socket->openMode() & QIODevice::ReadWrite);
    QVERIFY(!socket->isEncrypted());
    QVERIFY(!server.hasPendingConnections());

    // Certificate and key count only as a pair. For "certificate-only" this is false, so even the
    // certificate that was set must be missing from the socket, and the added CA certificate too.
    const bool prepared = withCertificate && withKey;
    QCOMPARE(socket->localCertificate().isNull(), !prepared);
    QCOMPARE(socket->privateKey().isNull(), !prepared);
    QCOMPARE(socket->sslConfiguration().caCertificates().contains(m_certificates.caCertificate()), prepared);
}

void tst_LoquoSslServer::caCertificatesAppend()
{
    LoquoSslServer server;
    const QList<QSslCertificate> list { m_certificates.caCertificate() };
    server.addCaCertificates(list);
    server.addCaCertificates(list);
    // Duplicates are kept: the same list of one added twice gives 1 + 1 = 2.
    QCOMPARE(server.caCertificates().size(), 2);
}

QTEST_GUILESS_MAIN(tst_LoquoSslServer)
#include "tst_loquosslserver.moc"

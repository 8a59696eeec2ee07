// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef TESTPROSODY_H
#define TESTPROSODY_H

#include "testcertificates.h"

#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>

#include <memory>

// Debian's Prosody, started for one test process on loopback with its own configuration,
// certificates, data and log in a temporary folder, and stopped by its pid.
class TestProsody
{
public:
    struct Host {
        QString domain;
        QString passwordHash = QStringLiteral("SHA-1"); // the one SCRAM hash the host serves
        QStringList disabledSaslMechanisms;
        QString extraConfig;                              // Lua lines inside the VirtualHost block
    };

    TestProsody();
    ~TestProsody();

    void addHost(const Host &host);
    void addUser(const QString &user, const QString &domain, const QString &password);
    void setExtraModules(const QStringList &modules) { m_extraModules = modules; }
    void setExtraConfig(const QString &lua) { m_extraConfig = lua; }
    void setS2sEnabled(bool enabled) { m_s2sEnabled = enabled; }

    // Writes everything, registers the users and waits until the server accepts connections.
    bool start();
    void stop();
    // Stops the server and starts it again on the same ports, with the same data: what the old
    // process kept only in memory (streams, resumable sessions) is gone.
    bool restart();
    bool isRunning() const;

    quint16 c2sPort() const { return m_c2sPort; }
    quint16 directTlsPort() const { return m_directTlsPort; }
    quint16 s2sPort() const { return m_s2sPort; }
    QList<QSslCertificate> caCertificates() const;
    QString folder() const;
    QString logPath() const;
    QString errorString() const { return m_errorString; }

    // Picks a TCP port on 127.0.0.1 that is free right now.
    static quint16 freePort();

private:
    bool prosodyctl(const QStringList &arguments);
    bool launch();
    bool writeConfig();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    TestCertificates m_certificates;
    QList<Host> m_hosts;
    QList<QStringList> m_users;
    QStringList m_extraModules;
    QString m_extraConfig;
    QString m_errorString;
    bool m_s2sEnabled = false;
    quint16 m_c2sPort = 0;
    quint16 m_directTlsPort = 0;
    quint16 m_s2sPort = 0;
};

// Starts the server or ends the test: under CI=true a server that cannot start fails the test,
// elsewhere it skips it.
#define LOQUO_START_PROSODY(prosody)                                                                   \
    do {                                                                                               \
        if (!(prosody).start()) {                                                                      \
            const QByteArray loquoReason = "Prosody did not start: " + (prosody).errorString().toUtf8(); \
            if (qgetenv("CI") == "true")                                                               \
                QFAIL(loquoReason.constData());                                                        \
            QSKIP(loquoReason.constData());                                                            \
        }                                                                                              \
    } while (false)

#endif // TESTPROSODY_H

// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "testprosody.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

using namespace Qt::StringLiterals;

// Lua string literal: the test folder's paths and the host names are the only texts put there.
static QString luaString(const QString &text)
{
    QString escaped = text;
    // Backslashes go first, or the ones added for quotes and newlines would be doubled too: a"b
    // has to become a\"b.
    escaped.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s).replace(u'\n', u"\\n"_s);
    return u'"' + escaped + u'"';
}

TestProsody::TestProsody() = default;

TestProsody::~TestProsody()
{
    stop();
}

void TestProsody::addHost(const Host &host)
{
    m_hosts << host;
}

void TestProsody::addUser(const QString &user, const QString &domain, const QString &password)
{
    m_users << QStringList { user, domain, password };
}

quint16 TestProsody::freePort()
{
    // The listener closes on return, which frees the port for prosody but reserves it for nobody
    // in the meantime. A result of 0 means that listening failed.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QString TestProsody::folder() const
{
    return m_dir ? m_dir->path() : QString();
}

QString TestProsody::logPath() const
{
    return m_dir ? m_dir->filePath(u"prosody.log"_s) : QString();
}

QList<QSslCertificate> TestProsody::caCertificates() const
{
    return { m_certificates.caCertificate() };
}

bool TestProsody::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool TestProsody::writeConfig()
{
    const QDir dir(m_dir->path());
    QStringList modules { u"roster"_s, u"saslauth"_s, u"tls"_s, u"disco"_s, u"ping"_s, u"smacks"_s,
                          u"carbons"_s, u"csi_simple"_s, u"posix"_s };
    // Dialback is a way for servers to verify each other, so it is loaded only along with
    // server-to-server connections.
    if (m_s2sEnabled)
        modules << u"dialback"_s;
    modules << m_extraModules;
    QStringList quotedModules;
    for (const QString &module : std::as_const(modules))
        quotedModules << luaString(module);

    QString config;
    // Staying in the foreground keeps the server itself as the child of m_process, so state() and
    // terminate() act on it and not on a launcher that has already exited.
    config += u"run_as_root = true\ndaemonize = false\n"_s;
    // The pid file, data, log and admin socket all lie in the temporary folder, which keeps this
    // instance apart from an installed one.
    config += u"pidfile = "_s + luaString(dir.filePath(u"prosody.pid"_s)) + u'\n';
    config += u"data_path = "_s + luaString(dir.filePath(u"data"_s)) + u'\n';
    config += u"log = { debug = "_s + luaString(logPath()) + u" }\n"_s;
    config += u"interfaces = { \"127.0.0.1\" }\nlocal_interfaces = { \"127.0.0.1\" }\n"_s;
    config += u"c2s_ports = { %1 }\nc2s_direct_tls_ports = { %2 }\n"_s.arg(m_c2sPort).arg(m_directTlsPort);
    config += m_s2sEnabled ? u"s2s_ports = { %1 }\n"_s.arg(m_s2sPort) : u"s2s_ports = { }\n"_s;
    config += u"http_ports = { }\nhttps_ports = { }\ncomponent_ports = { }\n"_s;
    config += u"admin_socket = "_s + luaString(dir.filePath(u"admin.sock"_s)) + u'\n';
    config += u"modules_enabled = { "_s + quotedModules.join(u", "_s) + u" }\n"_s;
    // Prosody loads this module by itself, so leaving it out of modules_enabled is not enough.
    if (!m_s2sEnabled)
        config += u"modules_disabled = { \"s2s\" }\n"_s;
    config += u"authentication = \"internal_hashed\"\nc2s_require_encryption = true\n"_s;
    config += u"certificates = "_s + luaString(dir.filePath(u"certs"_s)) + u'\n';
    config += u"ssl = { key = "_s + luaString(m_certificates.keyPath()) + u", certificate = "_s
        + luaString(m_certificates.certificatePath()) + u" }\n"_s;
    // Global settings have to stand before the first VirtualHost line, because Prosody applies
    // whatever follows such a line to that host alone.
    config += m_extraConfig + u'\n';
    for (const Host &host : std::as_const(m_hosts)) {
        config += u"VirtualHost "_s + luaString(host.domain) + u'\n';
        config += u"  password_hash = "_s + luaString(host.passwordHash) + u'\n';
        if (!host.disabledSaslMechanisms.isEmpty()) {
            QStringList quoted;
            for (const QString &mechanism : host.disabledSaslMechanisms)
                quoted << luaString(mechanism);
            config += u"  disable_sasl_mechanisms = { "_s + quoted.join(u", "_s) + u" }\n"_s;
        }
        // Still inside this host's section, which lasts until the next VirtualHost line.
        config += host.extraConfig + u'\n';
    }

    QDir(dir).mkpath(u"data"_s);
    QDir(dir).mkpath(u"certs"_s);
    QFile file(dir.filePath(u"prosody.cfg.lua"_s));
    if (!file.open(QIODevice::WriteOnly)) {
        m_errorString = u"cannot write the configuration"_s;
        return false;
    }
    file.write(config.toUtf8());
    return true;
}

bool TestProsody::prosodyctl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Uses the same configuration file as the server, so that accounts are registered in the data
    // folder the server will read.
    process.start(u"prosodyctl"_s, QStringList { u"--config"_s, m_dir->filePath(u"prosody.cfg.lua"_s) } + arguments);
    // Also fails when the command could not be started or takes longer than 30 seconds.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_errorString = u"prosodyctl "_s + arguments.value(0) + u" failed: "_s + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

// The order matters: the configuration contains the certificate paths and the ports, prosodyctl
// needs the configuration to register users, and the server is launched last. Hosts and users must
// therefore be added before this call.
bool TestProsody::start()
{
    if (QStandardPaths::findExecutable(u"prosody"_s).isEmpty()) {
        m_errorString = u"the prosody command is not installed"_s;
        return false;
    }
    // A second start() replaces the folder, and the old QTemporaryDir removes its files as it is
    // destroyed.
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_errorString = u"cannot create a temporary folder"_s;
        return false;
    }
    QStringList names;
    // The wildcard covers names one level below the host: example.test also gets *.example.test.
    for (const Host &host : std::as_const(m_hosts))
        names << host.domain << u"*."_s + host.domain;
    if (!m_certificates.create(m_dir->path(), names)) {
        m_errorString = m_certificates.errorString();
        return false;
    }
    m_c2sPort = freePort();
    m_directTlsPort = freePort();
    // Port 0 is only a placeholder here, as writeConfig() then writes an empty list of
    // server-to-server ports.
    m_s2sPort = m_s2sEnabled ? freePort() : 0;
    if (!writeConfig())
        return false;
    for (const QStringList &user : std::as_const(m_users)) {
        if (!prosodyctl({ u"register"_s, user.at(0), user.at(1), user.at(2) }))
            return false;
    }
    return launch();
}

bool TestProsody::restart()
{
    // With a folder in place, the same configuration, ports and accounts are used again, so
    // clients can reconnect to the same address. Hosts or users added since start() are not picked
    // up.
    if (!m_dir)
        return start();
    stop();
    return launch();
}

bool TestProsody::launch()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Written to a file, so the output needs no reading while the server runs and is there to
    // quote if it exits early.
    m_process->setStandardOutputFile(m_dir->filePath(u"stdout.log"_s));
    m_process->start(u"prosody"_s, { u"--config"_s, m_dir->filePath(u"prosody.cfg.lua"_s), u"-F"_s });
    if (!m_process->waitForStarted(10000)) {
        m_errorString = u"cannot start prosody: "_s + m_process->errorString();
        return false;
    }

    // Waiting here is fine: the test has nothing to do until the server listens.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        // Checked before each probe, so a server that exits, for instance over a bad
        // configuration, is reported at once with the last 2000 bytes of its output instead of
        // after the full 15 seconds.
        if (m_process->state() != QProcess::Running) {
            QFile output(m_dir->filePath(u"stdout.log"_s));
            output.open(QIODevice::ReadOnly);
            m_errorString = u"prosody exited: "_s + QString::fromLocal8Bit(output.readAll().right(2000));
            return false;
        }
        // An accepted connection on the client port is the sign of readiness; the probe closes
        // again when it goes out of scope.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_c2sPort);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    m_errorString = u"prosody did not listen within 15 seconds"_s;
    // Ends the process that never listened; m_errorString keeps the reason, as stop() does not
    // change it.
    stop();
    return false;
}

void TestProsody::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // Asks first, so that Prosody can shut down in order and save its data for a restart(); it
        // is killed only if it is still running after 5 seconds.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    // Only the process is dropped. The folder stays, so the log can still be read and restart()
    // can use it.
    m_process.reset();
}

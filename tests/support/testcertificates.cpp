// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "testcertificates.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>

using namespace Qt::StringLiterals;

// Makes a certificate authority and a leaf certificate signed by it by running the openssl
// command, then loads the results from disk. create() stores the file paths first and runs each
// openssl step through runOpenssl(), which leaves the reason for a failure in m_errorString. The
// accessors read the files again on each call through readFile(), so they need a create() that
// succeeded; a file that cannot be opened gives empty data and thus a null certificate or key.
static QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestCertificates::runOpenssl(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // Merged so that readAll() below also returns what openssl wrote to standard error, where it
    // reports its failures.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"openssl"_s, arguments);
    if (!process.waitForStarted(10000)) {
        m_errorString = u"cannot run openssl: "_s + process.errorString();
        return false;
    }
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_errorString = u"openssl "_s + arguments.join(u' ') + u" failed: "_s + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool TestCertificates::create(const QString &dir, const QStringList &dnsNames, const QString &prefix)
{
    const QDir folder(dir);
    m_caCertificatePath = folder.filePath(u"ca.crt"_s);
    m_certificatePath = folder.filePath(prefix + u".crt"_s);
    m_keyPath = folder.filePath(prefix + u".key"_s);
    const QString caKey = folder.filePath(u"ca.key"_s);
    const QString request = folder.filePath(prefix + u".csr"_s);
    const QString extensions = folder.filePath(prefix + u".ext"_s);

    // An authority already in the folder is reused, with its ca.key: calling create() again with
    // another prefix gives a second leaf under the same authority.
    if (!QFile::exists(m_caCertificatePath)) {
        if (!runOpenssl(dir, { u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                               u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=Loquo Test CA"_s,
                               u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s,
                               u"-addext"_s, u"keyUsage=critical,keyCertSign,cRLSign"_s,
                               u"-keyout"_s, caKey, u"-out"_s, m_caCertificatePath }))
            return false;
    }

    QStringList alternativeNames;
    // The names a.test and *.a.test become DNS:a.test,DNS:*.a.test in the extension file.
    for (const QString &name : dnsNames)
        alternativeNames << u"DNS:"_s + name;
    QFile extensionFile(extensions);
    if (!extensionFile.open(QIODevice::WriteOnly)) {
        m_errorString = u"cannot write "_s + extensions;
        return false;
    }
    extensionFile.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth,clientAuth\nsubjectAltName=");
    extensionFile.write(alternativeNames.join(u',').toUtf8());
    extensionFile.write("\n");
    // Closing flushes the text to disk before openssl reads the file.
    extensionFile.close();

    // The first command writes the leaf's key and signing request, the second signs that request,
    // so it runs only if the first succeeded. The -nodes option leaves the key without a
    // passphrase, which lets key() load it.
    return runOpenssl(dir, { u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s,
                             u"-subj"_s, u"/CN="_s + dnsNames.value(0), u"-keyout"_s, m_keyPath, u"-out"_s, request })
        && runOpenssl(dir, { u"x509"_s, u"-req"_s, u"-in"_s, request, u"-CA"_s, m_caCertificatePath, u"-CAkey"_s, caKey,
                             u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-extfile"_s, extensions, u"-out"_s, m_certificatePath });
}

QSslCertificate TestCertificates::caCertificate() const
{
    return QSslCertificate(readFile(m_caCertificatePath), QSsl::Pem);
}

QSslCertificate TestCertificates::certificate() const
{
    return QSslCertificate(readFile(m_certificatePath), QSsl::Pem);
}

QSslKey TestCertificates::key() const
{
    // The algorithm has to match the elliptic-curve keys that create() asks for.
    return QSslKey(readFile(m_keyPath), QSsl::Ec, QSsl::Pem);
}

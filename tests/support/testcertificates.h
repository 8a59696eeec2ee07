// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef TESTCERTIFICATES_H
#define TESTCERTIFICATES_H

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

// A throwaway certificate authority and one leaf certificate for the given DNS names, made with
// the openssl command in a folder of the caller's. Nothing of it outlives the test.
class TestCertificates
{
public:
    // Writes ca.crt, ca.key, <prefix>.crt and <prefix>.key into dir. Returns false (with the
    // reason in errorString()) when the openssl command is missing or fails.
    bool create(const QString &dir, const QStringList &dnsNames, const QString &prefix = QStringLiteral("host"));

    QString caCertificatePath() const { return m_caCertificatePath; }
    QString certificatePath() const { return m_certificatePath; }
    QString keyPath() const { return m_keyPath; }
    QString errorString() const { return m_errorString; }

    QSslCertificate caCertificate() const;
    QSslCertificate certificate() const;
    QSslKey key() const;

private:
    bool runOpenssl(const QString &dir, const QStringList &arguments);

    QString m_caCertificatePath;
    QString m_certificatePath;
    QString m_keyPath;
    QString m_errorString;
};

#endif // TESTCERTIFICATES_H

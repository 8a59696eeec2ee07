// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoserverstream_p.h"

#include "loquologgable.h"
#include "loquologmask_p.h"
#include "loquoxmppsocket_p.h"

#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

QString peerDescription(const QSslSocket *socket)
{
    if (!socket)
        return u"<unknown>"_s;
    return socket->peerAddress().toString() + u' ' + QString::number(socket->peerPort());
}

bool canStartServerTls(const QSslSocket *socket)
{
    // An encrypted socket is refused so that TLS is not started twice. LoquoSslServer installs the
    // certificate and key together or not at all, so a listener that lacks either one fails here.
    return socket && !socket->isEncrypted() && !socket->localCertificate().isNull() && !socket->privateKey().isNull();
}

// A dialback element's text is the key; answers are empty. Start tags are found by their
// prefixed names, or unprefixed with the dialback namespace declared in the tag itself.
QString maskDialbackKeys(const QString &xml)
{
    static constexpr std::array<QStringView, 4> tags = { u"<db:result", u"<db:verify", u"<result", u"<verify" };
    if (!xml.contains(u"result") && !xml.contains(u"verify"))
        return xml;

    // Text is copied only when something gets masked: copied marks the end of the input already
    // handled, position where the search for the next tag resumes.
    QString out;
    qsizetype copied = 0;
    qsizetype position = 0;
    while (position < xml.size()) {
        const qsizetype open = xml.indexOf(u'<', position);
        if (open < 0)
            break;
        const QStringView rest = QStringView(xml).mid(open);
        const auto tag = std::find_if(tags.begin(), tags.end(), [&](QStringView name) {
            if (!rest.startsWith(name))
                return false;
            if (rest.size() == name.size())
                return true;
            // The character after the name must end it, so a longer name such as "results" does
            // not count as "result".
            const QChar next = rest.at(name.size());
            return next.isSpace() || next == u'>' || next == u'/';
        });
        position = open + 1;
        if (tag == tags.end())
            continue;
        const qsizetype close = xml.indexOf(u'>', open);
        if (close < 0)
            break;
        const QStringView startTag = QStringView(xml).mid(open, close - open + 1);
        const bool prefixed = tag->startsWith(u"<db:");
        // A self-closing tag has no text to hide. An unprefixed result or verify is common in
        // other protocols, so it counts only when the tag itself names the dialback namespace.
        if (startTag.endsWith(u"/>") || (!prefixed && !startTag.contains(nsDialback))) {
            position = close + 1;
            continue;
        }
        // The key runs to the next tag, or to the end of the text when the fragment is cut off
        // inside it.
        qsizetype end = xml.indexOf(u'<', close + 1);
        if (end < 0)
            end = xml.size();
        if (end > close + 1) {
            out += QStringView(xml).mid(copied, close + 1 - copied);
            out += CredentialMask;
            copied = end;
        }
        position = end;
    }
    // Every masked key moves copied past its start tag, so zero means that nothing was replaced.
    if (copied == 0)
        return xml;
    out += QStringView(xml).mid(copied);
    return out;
}

void forwardMaskedSocketLog(XmppSocket *socket, LoquoLoggable *stream)
{
    // Without this the signal-to-signal link would still emit every line unmasked beside the
    // masked one. It does not remove the lambda connected below, so a second call would log each
    // line twice.
    QObject::disconnect(socket, &LoquoLoggable::logMessage, stream, &LoquoLoggable::logMessage);
    QObject::connect(socket, &LoquoLoggable::logMessage, stream, [stream](LoquoLogger::MessageType type, const QString &text) {
        Q_EMIT stream->logMessage(type, maskDialbackKeys(text));
    });
}

} // namespace Loquo::Private

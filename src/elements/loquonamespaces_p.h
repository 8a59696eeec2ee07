// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUONAMESPACES_P_H
#define LOQUONAMESPACES_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <QtCore/QStringView>

// The XML namespaces Loquo reads and writes, one constant each. Grouped by area, sorted by name
// within a group.
namespace Loquo::Private {

// Streams, their negotiation and the stanza basics
inline constexpr QStringView nsBind = u"urn:ietf:params:xml:ns:xmpp-bind";
// The trailing number is part of the identifier. Namespaces are compared as whole strings, so
// another version counts as an unrelated namespace, and editing a constant changes both what is
// recognised and what is written.
inline constexpr QStringView nsBind2 = u"urn:xmpp:bind:0";
// The default namespace of stanzas between client and server. Between two servers the same stanzas
// are in nsServer, so a comparison with one does not match the other.
inline constexpr QStringView nsClient = u"jabber:client";
inline constexpr QStringView nsCsi = u"urn:xmpp:csi:0";
inline constexpr QStringView nsDialback = u"jabber:server:dialback";
inline constexpr QStringView nsFast = u"urn:xmpp:fast:0";
inline constexpr QStringView nsSasl = u"urn:ietf:params:xml:ns:xmpp-sasl";
// A protocol of its own beside nsSasl, not a newer spelling of it; elements of the two are not
// interchangeable.
inline constexpr QStringView nsSasl2 = u"urn:xmpp:sasl:2";
inline constexpr QStringView nsServer = u"jabber:server";
inline constexpr QStringView nsSession = u"urn:ietf:params:xml:ns:xmpp-session";
inline constexpr QStringView nsSm = u"urn:xmpp:sm:3";
// For the conditions inside a stanza's error. nsStreamErrors differs only in its last word but
// names errors of the whole stream, which end it.
inline constexpr QStringView nsStanzaErrors = u"urn:ietf:params:xml:ns:xmpp-stanzas";
// Looks like an address but serves purely as a name; nothing is fetched from it.
inline constexpr QStringView nsStream = u"http://etherx.jabber.org/streams";
inline constexpr QStringView nsStreamErrors = u"urn:ietf:params:xml:ns:xmpp-streams";
inline constexpr QStringView nsTls = u"urn:ietf:params:xml:ns:xmpp-tls";
// The XML standard ties this to the prefix "xml", as in xml:lang, so it needs no declaration in a
// document.
inline constexpr QStringView nsXml = u"http://www.w3.org/XML/1998/namespace";

// Stream features that only announce something
inline constexpr QStringView nsCompressFeature = u"http://jabber.org/features/compress";
// Marks the announcement among the stream features. The request itself uses nsIqAuth, and
// registration is split in the same way between nsIqRegisterFeature and nsRegister.
inline constexpr QStringView nsIqAuthFeature = u"http://jabber.org/features/iq-auth";
inline constexpr QStringView nsIqRegisterFeature = u"http://jabber.org/features/iq-register";
inline constexpr QStringView nsPreApprovalFeature = u"urn:xmpp:features:pre-approval";
inline constexpr QStringView nsRosterVersioningFeature = u"urn:xmpp:features:rosterver";

// IQ queries
inline constexpr QStringView nsBitsOfBinary = u"urn:xmpp:bob";
inline constexpr QStringView nsIqAuth = u"jabber:iq:auth";
// LoquoPingIq both recognises and writes its "ping" element with this constant, so the two sides
// cannot drift apart.
inline constexpr QStringView nsPing = u"urn:xmpp:ping";
inline constexpr QStringView nsRegister = u"jabber:iq:register";
// Paging information that is embedded in other queries and their results, not a query of its own.
inline constexpr QStringView nsResultSet = u"http://jabber.org/protocol/rsm";
inline constexpr QStringView nsRoster = u"jabber:iq:roster";

// Message and presence payloads
inline constexpr QStringView nsAddress = u"http://jabber.org/protocol/address";
inline constexpr QStringView nsAttention = u"urn:xmpp:attention:0";
inline constexpr QStringView nsCallInvites = u"urn:xmpp:call-invites:0";
inline constexpr QStringView nsCaps = u"http://jabber.org/protocol/caps";
inline constexpr QStringView nsCarbons = u"urn:xmpp:carbons:2";
inline constexpr QStringView nsChatMarkers = u"urn:xmpp:chat-markers:0";
inline constexpr QStringView nsChatStates = u"http://jabber.org/protocol/chatstates";
inline constexpr QStringView nsConference = u"jabber:x:conference";
inline constexpr QStringView nsDataForm = u"jabber:x:data";
// The current form of delayed delivery. nsLegacyDelay is the older one, whose timestamps are
// written in a different format.
inline constexpr QStringView nsDelay = u"urn:xmpp:delay";
inline constexpr QStringView nsEme = u"urn:xmpp:eme:0";
inline constexpr QStringView nsFallback = u"urn:xmpp:fallback:0";
inline constexpr QStringView nsHints = u"urn:xmpp:hints";
inline constexpr QStringView nsIdle = u"urn:xmpp:idle:1";
inline constexpr QStringView nsJingleMessage = u"urn:xmpp:jingle-message:0";
inline constexpr QStringView nsLegacyDelay = u"jabber:x:delay";
inline constexpr QStringView nsMediaElement = u"urn:xmpp:media-element";
inline constexpr QStringView nsMessageAttaching = u"urn:xmpp:message-attaching:1";
inline constexpr QStringView nsMessageCorrect = u"urn:xmpp:message-correct:0";
inline constexpr QStringView nsMixCore = u"urn:xmpp:mix:core:1";
// Used by LoquoMixInvitation for its check and its output. Channel elements are spread over
// several namespaces, so nsMixCore would not match an invitation.
inline constexpr QStringView nsMixMisc = u"urn:xmpp:mix:misc:0";
// Unlike its two neighbours, this string has no "mix" part.
inline constexpr QStringView nsMixPresence = u"urn:xmpp:presence:0";
inline constexpr QStringView nsMoved = u"urn:xmpp:moved:1";
inline constexpr QStringView nsMuc = u"http://jabber.org/protocol/muc";
// The "#user" suffix makes this a different namespace from nsMuc: a client joins with nsMuc, and
// the room's information about occupants, including the "item" element, comes in this one.
inline constexpr QStringView nsMucUser = u"http://jabber.org/protocol/muc#user";
inline constexpr QStringView nsOutOfBandData = u"jabber:x:oob";
// Shared by isMessageReaction() and toXml() of LoquoMessageReaction, so a new version here changes
// reading and writing together.
inline constexpr QStringView nsReactions = u"urn:xmpp:reactions:0";
inline constexpr QStringView nsReceipts = u"urn:xmpp:receipts";
inline constexpr QStringView nsReply = u"urn:xmpp:reply:0";
inline constexpr QStringView nsStanzaId = u"urn:xmpp:sid:0";
inline constexpr QStringView nsSpoiler = u"urn:xmpp:spoiler:0";
inline constexpr QStringView nsVCardUpdate = u"vcard-temp:x:update";
// Covers the XHTML "body" and its markup, while nsXhtmlIm covers the "html" element that wraps it
// in a message.
inline constexpr QStringView nsXhtml = u"http://www.w3.org/1999/xhtml";
inline constexpr QStringView nsXhtmlIm = u"http://jabber.org/protocol/xhtml-im";

// Files
inline constexpr QStringView nsEncryptedFileSharing = u"urn:xmpp:esfs:0";
inline constexpr QStringView nsFileMetadata = u"urn:xmpp:file:metadata:0";
inline constexpr QStringView nsHashes = u"urn:xmpp:hashes:2";
inline constexpr QStringView nsHttpUpload = u"urn:xmpp:http:upload:0";
inline constexpr QStringView nsStatelessFileSharing = u"urn:xmpp:sfs:0";
inline constexpr QStringView nsThumbnails = u"urn:xmpp:thumbs:1";
inline constexpr QStringView nsUrlData = u"http://jabber.org/protocol/url-data";

// Jingle
inline constexpr QStringView nsJingle = u"urn:xmpp:jingle:1";
inline constexpr QStringView nsJingleDtls = u"urn:xmpp:jingle:apps:dtls:0";
inline constexpr QStringView nsJingleIceUdp = u"urn:xmpp:jingle:transports:ice-udp:1";
inline constexpr QStringView nsJingleMuji = u"urn:xmpp:jingle:muji:0";
// Must be compared in full, not by prefix: the errors, feedback, header extension and info
// namespaces below also begin with "urn:xmpp:jingle:apps:rtp:".
inline constexpr QStringView nsJingleRtp = u"urn:xmpp:jingle:apps:rtp:1";
inline constexpr QStringView nsJingleRtpErrors = u"urn:xmpp:jingle:apps:rtp:errors:1";
inline constexpr QStringView nsJingleRtpFeedback = u"urn:xmpp:jingle:apps:rtp:rtcp-fb:0";
inline constexpr QStringView nsJingleRtpHeaderExtensions = u"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0";
inline constexpr QStringView nsJingleRtpInfo = u"urn:xmpp:jingle:apps:rtp:info:1";

// End-to-end encryption
inline constexpr QStringView nsLegacyOpenPgp = u"jabber:x:encrypted";
// The version that LoquoOmemoElement and LoquoOmemoEnvelope check for; elements in nsOmemo1 or
// nsOmemoLegacy are not recognised by them.
inline constexpr QStringView nsOmemo = u"urn:xmpp:omemo:2";
inline constexpr QStringView nsOmemo1 = u"urn:xmpp:omemo:1";
// This older format also names its element "encrypted", so the namespace is what tells the two
// apart.
inline constexpr QStringView nsOmemoLegacy = u"eu.siacs.conversations.axolotl";
inline constexpr QStringView nsOpenPgp = u"urn:xmpp:openpgp:0";
inline constexpr QStringView nsOtr = u"urn:xmpp:otr:0";
inline constexpr QStringView nsTrustMessage = u"urn:xmpp:tm:1";

// Loquo's own files
inline constexpr QStringView nsLoquoCredentials = u"org.loquo.credentials";

} // namespace Loquo::Private

#endif // LOQUONAMESPACES_P_H

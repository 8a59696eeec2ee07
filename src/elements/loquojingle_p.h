// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOJINGLE_P_H
#define LOQUOJINGLE_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

class QDomElement;
class QXmlStreamWriter;
class LoquoJingleCandidate;
class LoquoJingleRtpFeedbackProperty;
class LoquoJingleRtpFeedbackInterval;

namespace Loquo::Private {

// Appends the "rtcp-fb" and "rtcp-fb-trr-int" children of `parent` (a payload type or an RTP
// description) to the two lists.
void parseRtpFeedback(const QDomElement &parent, QList<LoquoJingleRtpFeedbackProperty> &properties,
                      QList<LoquoJingleRtpFeedbackInterval> &intervals);
// Writes every property, then every interval.
void writeRtpFeedback(QXmlStreamWriter *writer, const QList<LoquoJingleRtpFeedbackProperty> &properties,
                      const QList<LoquoJingleRtpFeedbackInterval> &intervals);

// DTLS fingerprints: "AB:CD:..." text to bytes (non-hex characters are skipped) and back.
LOQUO_AUTOTEST_EXPORT QByteArray parseFingerprint(QStringView text);
LOQUO_AUTOTEST_EXPORT QString formatFingerprint(const QByteArray &fingerprint);

// Whether `a` is a better default candidate for SDP than `b`: server-reflexive candidates first,
// then higher priority; remaining ties are broken on the other fields so that this is a strict
// weak ordering (std::sort needs one).
LOQUO_AUTOTEST_EXPORT bool sdpCandidateOrder(const LoquoJingleCandidate &a, const LoquoJingleCandidate &b);

} // namespace Loquo::Private

#endif // LOQUOJINGLE_P_H

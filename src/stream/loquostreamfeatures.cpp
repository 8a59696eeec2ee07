// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquostreamfeatures.h"

#include "loquonamespaces_p.h"
#include "loquosasl_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

class LoquoStreamFeaturesPrivate : public QSharedData
{
public:
    LoquoStreamFeatures::Mode bindMode = LoquoStreamFeatures::NotOffered;
    LoquoStreamFeatures::Mode sessionMode = LoquoStreamFeatures::NotOffered;
    LoquoStreamFeatures::Mode nonSaslAuthMode = LoquoStreamFeatures::NotOffered;
    LoquoStreamFeatures::Mode tlsMode = LoquoStreamFeatures::NotOffered;
    LoquoStreamFeatures::Mode streamManagementMode = LoquoStreamFeatures::NotOffered;
    LoquoStreamFeatures::Mode clientStateIndicationMode = LoquoStreamFeatures::NotOffered;
    LoquoStreamFeatures::Mode registerMode = LoquoStreamFeatures::NotOffered;
    bool preApprovedSubscriptionsSupported = false;
    bool rosterVersioningSupported = false;
    QList<QString> authMechanisms;
    QList<QString> compressionMethods;
    std::optional<Sasl2::StreamFeature> sasl2Feature;
};

namespace {

// The features with a mode, in the order they are read and written.
struct ModeFeature {
    QStringView tagName;
    QStringView xmlns;
    LoquoStreamFeatures::Mode LoquoStreamFeaturesPrivate::*mode;
};

constexpr std::array<ModeFeature, 7> modeFeatures = { {
    { u"bind", nsBind, &LoquoStreamFeaturesPrivate::bindMode },
    { u"session", nsSession, &LoquoStreamFeaturesPrivate::sessionMode },
    { u"auth", nsIqAuthFeature, &LoquoStreamFeaturesPrivate::nonSaslAuthMode },
    { u"starttls", nsTls, &LoquoStreamFeaturesPrivate::tlsMode },
    { u"sm", nsSm, &LoquoStreamFeaturesPrivate::streamManagementMode },
    { u"csi", nsCsi, &LoquoStreamFeaturesPrivate::clientStateIndicationMode },
    { u"register", nsIqRegisterFeature, &LoquoStreamFeaturesPrivate::registerMode },
} };

struct FlagFeature {
    QStringView tagName;
    QStringView xmlns;
    bool LoquoStreamFeaturesPrivate::*flag;
};

constexpr std::array<FlagFeature, 2> flagFeatures = { {
    { u"sub", nsPreApprovalFeature, &LoquoStreamFeaturesPrivate::preApprovedSubscriptionsSupported },
    { u"ver", nsRosterVersioningFeature, &LoquoStreamFeaturesPrivate::rosterVersioningSupported },
} };

LoquoStreamFeatures::Mode readMode(const QDomElement &features, QStringView tagName, QStringView xmlns)
{
    const auto child = firstChildElement(features, tagName, xmlns);
    if (child.isNull())
        return LoquoStreamFeatures::NotOffered;
    return firstChildElement(child, u"required").isNull() ? LoquoStreamFeatures::Offered : LoquoStreamFeatures::Required;
}

void appendTexts(QList<QString> &list, const QDomElement &parent, QStringView tagName)
{
    for (const auto &child : DomChildElements(parent, tagName))
        list.append(child.text());
}

void writeTextList(QXmlStreamWriter *writer, QStringView tagName, QStringView xmlns, QStringView itemTagName,
                   const QList<QString> &items)
{
    if (items.isEmpty())
        return;
    writer->writeStartElement(tagName.toString());
    writeDefaultNamespace(writer, xmlns);
    for (const auto &item : items)
        writeXmlTextElement(writer, itemTagName, item);
    writer->writeEndElement();
}

} // namespace

/*!
    \class LoquoStreamFeatures

    The stream features (RFC 6120) a server sends after each stream header: which negotiations
    come next, and whether each is required.
*/

LoquoStreamFeatures::LoquoStreamFeatures()
    : d(new LoquoStreamFeaturesPrivate)
{
}

LoquoStreamFeatures::LoquoStreamFeatures(const LoquoStreamFeatures &) = default;
LoquoStreamFeatures::LoquoStreamFeatures(LoquoStreamFeatures &&) noexcept = default;
LoquoStreamFeatures::~LoquoStreamFeatures() = default;
LoquoStreamFeatures &LoquoStreamFeatures::operator=(const LoquoStreamFeatures &) = default;
LoquoStreamFeatures &LoquoStreamFeatures::operator=(LoquoStreamFeatures &&) noexcept = default;

/*!
    Returns the mode of resource binding.
*/
LoquoStreamFeatures::Mode LoquoStreamFeatures::bindMode() const
{
    return d->bindMode;
}

void LoquoStreamFeatures::setBindMode(Mode mode)
{
    d->bindMode = mode;
}

/*!
    Returns the mode of session establishment (RFC 3921).
*/
LoquoStreamFeatures::Mode LoquoStreamFeatures::sessionMode() const
{
    return d->sessionMode;
}

void LoquoStreamFeatures::setSessionMode(Mode mode)
{
    d->sessionMode = mode;
}

/*!
    Returns the mode of the jabber:iq:auth login (XEP-0078).
*/
LoquoStreamFeatures::Mode LoquoStreamFeatures::nonSaslAuthMode() const
{
    return d->nonSaslAuthMode;
}

void LoquoStreamFeatures::setNonSaslAuthMode(Mode mode)
{
    d->nonSaslAuthMode = mode;
}

/*!
    Returns the mode of STARTTLS.
*/
LoquoStreamFeatures::Mode LoquoStreamFeatures::tlsMode() const
{
    return d->tlsMode;
}

void LoquoStreamFeatures::setTlsMode(Mode mode)
{
    d->tlsMode = mode;
}

/*!
    Returns the mode of stream management (XEP-0198).
*/
LoquoStreamFeatures::Mode LoquoStreamFeatures::streamManagementMode() const
{
    return d->streamManagementMode;
}

void LoquoStreamFeatures::setStreamManagementMode(Mode mode)
{
    d->streamManagementMode = mode;
}

/*!
    Returns the mode of client state indication (XEP-0352).
*/
LoquoStreamFeatures::Mode LoquoStreamFeatures::clientStateIndicationMode() const
{
    return d->clientStateIndicationMode;
}

void LoquoStreamFeatures::setClientStateIndicationMode(Mode mode)
{
    d->clientStateIndicationMode = mode;
}

/*!
    Returns the mode of in-band registration (XEP-0077).
*/
LoquoStreamFeatures::Mode LoquoStreamFeatures::registerMode() const
{
    return d->registerMode;
}

void LoquoStreamFeatures::setRegisterMode(const Mode &mode)
{
    d->registerMode = mode;
}

/*!
    Returns whether the server supports pre-approved presence subscriptions (RFC 6121).
*/
bool LoquoStreamFeatures::preApprovedSubscriptionsSupported() const
{
    return d->preApprovedSubscriptionsSupported;
}

void LoquoStreamFeatures::setPreApprovedSubscriptionsSupported(bool supported)
{
    d->preApprovedSubscriptionsSupported = supported;
}

/*!
    Returns whether the server supports roster versioning (RFC 6121).
*/
bool LoquoStreamFeatures::rosterVersioningSupported() const
{
    return d->rosterVersioningSupported;
}

void LoquoStreamFeatures::setRosterVersioningSupported(bool supported)
{
    d->rosterVersioningSupported = supported;
}

/*!
    Returns the offered SASL mechanism names, in the server's order.
*/
QList<QString> LoquoStreamFeatures::authMechanisms() const
{
    return d->authMechanisms;
}

void LoquoStreamFeatures::setAuthMechanisms(const QList<QString> &mechanisms)
{
    d->authMechanisms = mechanisms;
}

/*!
    Returns the offered stream compression methods.
*/
QList<QString> LoquoStreamFeatures::compressionMethods() const
{
    return d->compressionMethods;
}

void LoquoStreamFeatures::setCompressionMethods(const QList<QString> &methods)
{
    d->compressionMethods = methods;
}

/*!
    Returns the SASL 2 offer (XEP-0388), if any.
*/
const std::optional<Sasl2::StreamFeature> &LoquoStreamFeatures::sasl2Feature() const
{
    return d->sasl2Feature;
}

void LoquoStreamFeatures::setSasl2Feature(const std::optional<Sasl2::StreamFeature> &feature)
{
    d->sasl2Feature = feature;
}

/*!
    Returns whether \a element is a stream features element.
*/
bool LoquoStreamFeatures::isStreamFeatures(const QDomElement &element)
{
    return element.namespaceURI() == nsStream && element.tagName() == u"features";
}

/*!
    Reads the features from the children of \a element. The lists of mechanisms and methods are
    appended to, so parse into a fresh object.
*/
void LoquoStreamFeatures::parse(const QDomElement &element)
{
    for (const auto &feature : modeFeatures)
        d.data()->*feature.mode = readMode(element, feature.tagName, feature.xmlns);
    for (const auto &feature : flagFeatures)
        d.data()->*feature.flag = !firstChildElement(element, feature.tagName, feature.xmlns).isNull();

    appendTexts(d->compressionMethods, firstChildElement(element, u"compression", nsCompressFeature), u"method");
    appendTexts(d->authMechanisms, firstChildElement(element, u"mechanisms", nsSasl), u"mechanism");

    const auto sasl2 = firstChildElement(element, u"authentication", nsSasl2);
    d->sasl2Feature = sasl2.isNull() ? std::nullopt : Sasl2::StreamFeature::fromDom(sasl2);
}

void LoquoStreamFeatures::toXml(QXmlStreamWriter *writer) const
{
    // The "stream" prefix is declared by the stream header.
    writer->writeStartElement(u"stream:features"_s);
    for (const auto &feature : modeFeatures) {
        const auto mode = d.constData()->*feature.mode;
        if (mode == NotOffered)
            continue;
        writer->writeStartElement(feature.tagName.toString());
        writeDefaultNamespace(writer, feature.xmlns);
        if (mode == Required)
            writer->writeEmptyElement(u"required"_s);
        writer->writeEndElement();
    }
    for (const auto &feature : flagFeatures) {
        if (d.constData()->*feature.flag)
            writeEmptyElement(writer, feature.tagName, feature.xmlns);
    }
    writeTextList(writer, u"compression", nsCompressFeature, u"method", d->compressionMethods);
    writeTextList(writer, u"mechanisms", nsSasl, u"mechanism", d->authMechanisms);
    if (d->sasl2Feature)
        d->sasl2Feature->toXml(writer);
    writer->writeEndElement();
}

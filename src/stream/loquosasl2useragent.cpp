// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosasl2useragent.h"

class LoquoSasl2UserAgentPrivate : public QSharedData
{
public:
    QUuid deviceId;
    QString softwareName;
    QString deviceName;
};

/*!
    \class LoquoSasl2UserAgent

    The user agent a client announces when it authenticates with SASL 2 (XEP-0388): a stable
    device id, the software name and a human-readable device name. The server uses the device id
    to tell the devices of one account apart, for example to bind FAST tokens to them.
*/

/*!
    Constructs a user agent with a null device id and empty names.
*/
LoquoSasl2UserAgent::LoquoSasl2UserAgent()
    : d(new LoquoSasl2UserAgentPrivate)
{
}

/*!
    Constructs a user agent with the given \a deviceId, \a softwareName and \a deviceName.
*/
LoquoSasl2UserAgent::LoquoSasl2UserAgent(QUuid deviceId, const QString &softwareName, const QString &deviceName)
    : d(new LoquoSasl2UserAgentPrivate { {}, deviceId, softwareName, deviceName })
{
}

LoquoSasl2UserAgent::LoquoSasl2UserAgent(const LoquoSasl2UserAgent &) = default;
LoquoSasl2UserAgent::LoquoSasl2UserAgent(LoquoSasl2UserAgent &&) noexcept = default;
LoquoSasl2UserAgent &LoquoSasl2UserAgent::operator=(const LoquoSasl2UserAgent &) = default;
LoquoSasl2UserAgent &LoquoSasl2UserAgent::operator=(LoquoSasl2UserAgent &&) noexcept = default;
LoquoSasl2UserAgent::~LoquoSasl2UserAgent() = default;

/*!
    Returns the device id; a null id by default.
*/
QUuid LoquoSasl2UserAgent::deviceId() const
{
    return d->deviceId;
}

/*!
    Sets the device id to \a deviceId. It should stay the same across restarts of the application.
*/
void LoquoSasl2UserAgent::setDeviceId(QUuid deviceId)
{
    d->deviceId = deviceId;
}

/*!
    Returns the name of the software.
*/
QString LoquoSasl2UserAgent::softwareName() const
{
    return d->softwareName;
}

/*!
    Sets the name of the software to \a softwareName.
*/
void LoquoSasl2UserAgent::setSoftwareName(const QString &softwareName)
{
    d->softwareName = softwareName;
}

/*!
    Returns the name of the device.
*/
QString LoquoSasl2UserAgent::deviceName() const
{
    return d->deviceName;
}

/*!
    Sets the name of the device to \a deviceName.
*/
void LoquoSasl2UserAgent::setDeviceName(const QString &deviceName)
{
    d->deviceName = deviceName;
}

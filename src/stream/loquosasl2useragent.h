// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSASL2USERAGENT_H
#define LOQUOSASL2USERAGENT_H

#include <loquo_export.h>

#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>
#include <QtCore/QUuid>

// Describes a client's device and software behind an implicitly shared pointer: copies share one
// private object until a setter detaches its own. The private class is complete only in the source
// file, so the special members must be defined there.
class LoquoSasl2UserAgentPrivate;

class LOQUO_EXPORT LoquoSasl2UserAgent
{
public:
    LoquoSasl2UserAgent();
    LoquoSasl2UserAgent(QUuid deviceId, const QString &softwareName, const QString &deviceName);
    LoquoSasl2UserAgent(const LoquoSasl2UserAgent &other);
    LoquoSasl2UserAgent(LoquoSasl2UserAgent &&other) noexcept;
    LoquoSasl2UserAgent &operator=(const LoquoSasl2UserAgent &other);
    LoquoSasl2UserAgent &operator=(LoquoSasl2UserAgent &&other) noexcept;
    ~LoquoSasl2UserAgent();

    void swap(LoquoSasl2UserAgent &other) noexcept { d.swap(other.d); }

    QUuid deviceId() const;
    void setDeviceId(QUuid deviceId);

    QString softwareName() const;
    void setSoftwareName(const QString &softwareName);

    QString deviceName() const;
    void setDeviceName(const QString &deviceName);

private:
    QSharedDataPointer<LoquoSasl2UserAgentPrivate> d;
};

// Marks the type as relocatable for Qt containers and adds a free swap that calls the member swap.
Q_DECLARE_SHARED(LoquoSasl2UserAgent)

#endif // LOQUOSASL2USERAGENT_H

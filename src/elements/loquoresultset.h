// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUORESULTSET_H
#define LOQUORESULTSET_H

#include <loquo_export.h>

#include <QtCore/QMetaType>
#include <QtCore/QString>

// Holds the paging values of a request and of its answer, each as a small value class that reads
// itself from a "set" element and writes itself back. parse leaves the object unchanged when it
// finds no such element, and toXml writes nothing while isNull is true.
class QDomElement;
class QXmlStreamWriter;

class LOQUO_EXPORT LoquoResultSetQuery
{
public:
    LoquoResultSetQuery();

    int max() const { return m_max; }
    void setMax(int max);

    int index() const { return m_index; }
    void setIndex(int index);

    QString before() const { return m_before; }
    void setBefore(const QString &before);

    QString after() const { return m_after; }
    void setAfter(const QString &after);

    bool isNull() const;

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    int m_index = -1;
    // Negative means unset and is not written, while 0 is a real value: setMax(0) writes a max of
    // 0.
    int m_max = -1;
    QString m_after;
    QString m_before;
};

class LOQUO_EXPORT LoquoResultSetReply
{
public:
    LoquoResultSetReply();

    QString first() const { return m_first; }
    void setFirst(const QString &first);

    QString last() const { return m_last; }
    void setLast(const QString &last);

    int count() const { return m_count; }
    void setCount(int count);

    int index() const { return m_index; }
    void setIndex(int index);

    bool isNull() const;

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    int m_count = -1;
    // Travels as an attribute of the "first" element, so an index without a first id still
    // produces that element.
    int m_index = -1;
    QString m_first;
    QString m_last;
};

Q_DECLARE_TYPEINFO(LoquoResultSetQuery, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(LoquoResultSetReply, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(LoquoResultSetQuery)
Q_DECLARE_METATYPE(LoquoResultSetReply)

#endif // LOQUORESULTSET_H

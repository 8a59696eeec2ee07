// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// Framing cost of the stream socket: many small stanzas, and single large stanzas arriving in
// small reads (the time must grow linearly with the size), against a bare QXmlStreamReader pass
// over the same reads.

#include "loquoxmppsocket_p.h"

#include <QtCore/QXmlStreamReader>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Measures how fast the socket class cuts a character stream into stanzas, next to a plain
// QXmlStreamReader fed the same pieces. The text is built and split outside the timed loops;
// runSocket() and runReader() then feed the pieces in order to a fresh parser on every iteration
// and compare the number of messages seen with the number generated, so a run that drops one
// reports an error instead of a time. The stream element opened here is never closed, as on a live
// connection.
const QString Header = u"<?xml version='1.0'?><stream:stream from='im.example.com' id='t7AMCin9zjMNwQKDnplntZPIDEI=' "
                       "to='juliet@im.example.com' version='1.0' xml:lang='en' xmlns='jabber:client' "
                       "xmlns:stream='http://etherx.jabber.org/streams'>"_s;

constexpr int SmallStanzaCount = 10000;

// Cuts text into pieces of pieceSize characters with no regard for tags; the last piece holds the
// rest, so 10 characters in pieces of 4 give 4, 4 and 2. pieceSize must be positive, or the loop
// would not advance.
QList<QString> split(const QString &text, qsizetype pieceSize)
{
    QList<QString> pieces;
    for (qsizetype i = 0; i < text.size(); i += pieceSize)
        pieces << text.mid(i, pieceSize);
    return pieces;
}

// The stream header and 10,000 chat messages in 4 KiB reads.
const QList<QString> &smallStanzaReads()
{
    // Built once on first use, since both small-stanza benchmarks and each of their repeated calls
    // share it.
    static const QList<QString> reads = [] {
        QString text = Header;
        for (int i = 0; i < SmallStanzaCount; ++i) {
            text += u"<message from='romeo@montague.example/orchard' to='juliet@capulet.example' type='chat' "
                    "id='msg%1'><body>Neither, fair saint, if either thee dislike.</body>"
                    "<active xmlns='http://jabber.org/protocol/chatstates'/></message>"_s.arg(i);
        }
        return split(text, 4096);
    }();
    return reads;
}

// The stream header and one message of about the given size in 1 KiB reads.
QList<QString> largeStanzaReads(qsizetype size)
{
    QString text = Header + u"<message to='juliet@capulet.example' type='chat'><body>"_s;
    const QString line = u"But soft, what light through yonder window breaks? It is the east &amp; Juliet is the sun.\n"_s;
    // Only whole lines are added, so the body reaches size and exceeds it by less than one line.
    const qsizetype end = text.size() + size;
    while (text.size() < end)
        text += line;
    text += u"</body></message>"_s;
    return split(text, 1024);
}

void runSocket(benchmark::State &state, const QList<QString> &reads, int expected, qsizetype bound)
{
    for (auto _ : state) {
        Loquo::Private::XmppSocket socket;
        socket.setMaximumPendingSize(bound);
        int stanzas = 0;
        QObject::connect(&socket, &Loquo::Private::XmppSocket::stanzaReceived, &socket, [&stanzas](const QDomElement &) {
            ++stanzas;
        });
        for (const auto &read : reads)
            socket.processData(read);
        // The count is checked right after the last read, so it relies on stanzaReceived being
        // emitted from within processData().
        if (stanzas != expected) {
            state.SkipWithError("stanzas were lost");
            // SkipWithError() does not leave the loop by itself.
            return;
        }
    }
}

void runReader(benchmark::State &state, const QList<QString> &reads, int expected)
{
    for (auto _ : state) {
        QXmlStreamReader reader;
        int stanzas = 0;
        for (const auto &read : reads) {
            reader.addData(read);
            // With the root element still open, readNext() returns Invalid when a piece is used
            // up; this premature end is recoverable, and parsing goes on after the next addData().
            while (reader.readNext() != QXmlStreamReader::Invalid) {
                if (reader.isEndElement() && reader.qualifiedName() == u"message")
                    ++stanzas;
            }
        }
        if (stanzas != expected) {
            state.SkipWithError("the reader lost stanzas");
            return;
        }
    }
}

qint64 bytesOf(const QList<QString> &reads)
{
    qint64 bytes = 0;
    for (const auto &read : reads)
        bytes += read.toUtf8().size();
    return bytes;
}

void BM_SmallStanzas(benchmark::State &state)
{
    runSocket(state, smallStanzaReads(), SmallStanzaCount, Loquo::Private::XmppSocket::DefaultMaximumPendingSize);
    state.SetItemsProcessed(state.iterations() * SmallStanzaCount);
    state.SetBytesProcessed(state.iterations() * bytesOf(smallStanzaReads()));
}

void BM_SmallStanzasReaderReference(benchmark::State &state)
{
    runReader(state, smallStanzaReads(), SmallStanzaCount);
    state.SetItemsProcessed(state.iterations() * SmallStanzaCount);
    state.SetBytesProcessed(state.iterations() * bytesOf(smallStanzaReads()));
}

// Sizes in MiB; the bound is raised above the largest.
void BM_LargeStanza(benchmark::State &state)
{
    const auto reads = largeStanzaReads(state.range(0) << 20);
    runSocket(state, reads, 1, qsizetype(16) << 20);
    state.SetBytesProcessed(state.iterations() * bytesOf(reads));
}

void BM_LargeStanzaReaderReference(benchmark::State &state)
{
    const auto reads = largeStanzaReads(state.range(0) << 20);
    runReader(state, reads, 1);
    state.SetBytesProcessed(state.iterations() * bytesOf(reads));
}

} // namespace

BENCHMARK(BM_SmallStanzas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallStanzasReaderReference)->Unit(benchmark::kMillisecond);
// Each size doubles the one before, so linear growth shows as times that double from row to row.
BENCHMARK(BM_LargeStanza)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeStanzaReaderReference)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

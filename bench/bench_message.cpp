// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// Parsing and writing of the stanzas a busy client handles most, against building the bare DOM
// of the same bytes (the work every received stanza costs before any element class runs).

#include "loquomessage.h"
#include "loquopresence.h"
#include "loquoutils_p.h"

#include <QtXml/QDomDocument>

#include <benchmark/benchmark.h>

#include <string>

using namespace Qt::StringLiterals;

namespace {

const QByteArray chatMessage =
    "<message xmlns=\"jabber:client\" id=\"a3c5e1f0-6d3b-4d0e-9c43-5b2f8e1d7a90\" to=\"juliet@capulet.lit/balcony\" "
    "from=\"romeo@montague.lit/orchard\" type=\"chat\">"
    "<body>Wherefore art thou, Romeo? Deny thy father and refuse thy name.</body>"
    "<stanza-id xmlns=\"urn:xmpp:sid:0\" id=\"5f3dbc5e-e1d3-4077-a492-693f3769c7ad\" by=\"juliet@capulet.lit\"/>"
    "<origin-id xmlns=\"urn:xmpp:sid:0\" id=\"a3c5e1f0-6d3b-4d0e-9c43-5b2f8e1d7a90\"/>"
    "<request xmlns=\"urn:xmpp:receipts\"/>"
    "<active xmlns=\"http://jabber.org/protocol/chatstates\"/>"
    "<delay xmlns=\"urn:xmpp:delay\" from=\"capulet.lit\" stamp=\"2026-12-21T20:41:07.123Z\"/>"
    "</message>";

const QByteArray capsPresence =
    "<presence xmlns=\"jabber:client\" from=\"romeo@montague.lit/orchard\" to=\"juliet@capulet.lit\">"
    "<show>away</show><status>In the orchard</status><priority>5</priority>"
    "<c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"https://loquo.example/caps\" "
    "ver=\"QgayPKawpkPSDYmwT/WM94uAlu0=\"/>"
    "</presence>";

QDomElement domOf(const QByteArray &bytes, QDomDocument &document)
{
    document.setContent(bytes, true);
    return document.documentElement();
}

// Building the DOM tree alone: the baseline every received stanza pays.
void BM_Dom(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        QDomDocument document;
        benchmark::DoNotOptimize(domOf(bytes, document));
    }
    state.SetItemsProcessed(state.iterations());
}

// Reading a stanza from a DOM tree that is already built.
template<typename Stanza>
void BM_Parse(benchmark::State &state, const QByteArray &bytes)
{
    QDomDocument document;
    const QDomElement element = domOf(bytes, document);
    for (auto _ : state) {
        Stanza stanza;
        stanza.parse(element);
        benchmark::DoNotOptimize(stanza);
    }
    state.SetItemsProcessed(state.iterations());
}

// What a received stanza costs in all: DOM and reading.
template<typename Stanza>
void BM_DomAndParse(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        QDomDocument document;
        Stanza stanza;
        stanza.parse(domOf(bytes, document));
        benchmark::DoNotOptimize(stanza);
    }
    state.SetItemsProcessed(state.iterations());
}

// Writing a stanza into the bytes of one outgoing packet.
template<typename Stanza>
void BM_Serialize(benchmark::State &state, const QByteArray &bytes)
{
    QDomDocument document;
    Stanza stanza;
    stanza.parse(domOf(bytes, document));
    for (auto _ : state)
        benchmark::DoNotOptimize(Loquo::Private::serializeXml(stanza));
    state.SetItemsProcessed(state.iterations());
}

template<typename Stanza>
void registerStanza(const char *name, const QByteArray &bytes)
{
    const std::string prefix = std::string(name) + '/';
    benchmark::RegisterBenchmark((prefix + "Dom").c_str(), BM_Dom, bytes);
    benchmark::RegisterBenchmark((prefix + "Parse").c_str(), BM_Parse<Stanza>, bytes);
    benchmark::RegisterBenchmark((prefix + "DomAndParse").c_str(), BM_DomAndParse<Stanza>, bytes);
    benchmark::RegisterBenchmark((prefix + "Serialize").c_str(), BM_Serialize<Stanza>, bytes);
}

const bool registered = [] {
    registerStanza<LoquoMessage>("Message", chatMessage);
    registerStanza<LoquoPresence>("Presence", capsPresence);
    return true;
}();

} // namespace

BENCHMARK_MAIN();

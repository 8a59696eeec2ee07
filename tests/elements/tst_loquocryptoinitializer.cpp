// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocryptoinitializer_p.h"

#include "loquocrypto_p.h"

#include <QtTest/QTest>

#include <latch>
#include <optional>
#include <thread>
#include <vector>

using Loquo::Private::CryptoInitializer;
using Loquo::Private::CryptoState;
namespace Crypto = Loquo::Private::Crypto;

namespace {

bool cryptoWorks()
{
    // RFC 4231, test case 2.
    return Crypto::HmacSha256::mac("Jefe", "what do ya want for nothing?")
        == QByteArray::fromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

} // namespace

class tst_LoquoCryptoInitializer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void sharing();
    void freshStateAfterLastHolder();
    void layerObjectsHoldAShare();
    void concurrentCreation();
    void concurrentCreateAndDestroy();
};

void tst_LoquoCryptoInitializer::init()
{
    // Every test starts with no holder alive anywhere.
    QVERIFY(!CryptoInitializer::isActive());
}

void tst_LoquoCryptoInitializer::sharing()
{
    std::optional<CryptoInitializer> first;
    first.emplace();
    QVERIFY(CryptoInitializer::isActive());

    const CryptoInitializer second;
    const CryptoInitializer copy(*first);
    QCOMPARE(&second.state(), &first->state());
    QCOMPARE(&copy.state(), &first->state());

    // Dropping one holder leaves the state to the others.
    first.reset();
    QVERIFY(CryptoInitializer::isActive());
    QCOMPARE(&copy.state(), &second.state());
    QVERIFY(cryptoWorks());

    CryptoInitializer assigned;
    assigned = copy;
    QCOMPARE(&assigned.state(), &second.state());
}

void tst_LoquoCryptoInitializer::freshStateAfterLastHolder()
{
    {
        const CryptoInitializer a;
        const CryptoInitializer b;
        QVERIFY(CryptoInitializer::isActive());
    }
    QVERIFY(!CryptoInitializer::isActive());

    const CryptoInitializer again;
    QVERIFY(CryptoInitializer::isActive());
    QVERIFY(cryptoWorks());
}

void tst_LoquoCryptoInitializer::layerObjectsHoldAShare()
{
    // A cipher or MAC in use keeps the state alive without a holder of its user.
    {
        Crypto::HmacSha256 hmac("key");
        QVERIFY(CryptoInitializer::isActive());
        const CryptoInitializer holder;
        Crypto::AesCipher cipher(Crypto::Aes::Aes128, Crypto::Mode::Ctr, Crypto::Padding::NoPadding,
                                 Crypto::Direction::Encrypt, QByteArray(16, '\0'),
                                 QByteArray(16, '\0'));
        QVERIFY(cipher.update("data"));
        QVERIFY(hmac.update("data"));
        QVERIFY(hmac.finish());
    }
    QVERIFY(!CryptoInitializer::isActive());
}

void tst_LoquoCryptoInitializer::concurrentCreation()
{
    // Holders created at the same moment on different threads, all alive together, must end up
    // with one state between them.
    constexpr int threadCount = 8;
    for (int round = 0; round < 50; ++round) {
        std::vector<const CryptoState *> states(threadCount, nullptr);
        std::latch start(threadCount);
        std::latch created(threadCount);
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                const CryptoInitializer holder;
                states[std::size_t(i)] = &holder.state();
                created.arrive_and_wait();
            });
        }
        for (auto &thread : threads)
            thread.join();
        for (int i = 1; i < threadCount; ++i)
            QCOMPARE(states[std::size_t(i)], states[0]);
        QVERIFY(!CryptoInitializer::isActive());
    }
}

void tst_LoquoCryptoInitializer::concurrentCreateAndDestroy()
{
    // Holders come and go on several threads, so the last one often goes while another is being
    // made; every holder must still get a working state.
    constexpr int threadCount = 6;
    std::atomic<int> failures = 0;
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int n = 0; n < 200; ++n) {
                const CryptoInitializer holder;
                if (!CryptoInitializer::isActive())
                    ++failures;
                if (n % 20 == 0 && !cryptoWorks())
                    ++failures;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
    QVERIFY(!CryptoInitializer::isActive());
}

QTEST_GUILESS_MAIN(tst_LoquoCryptoInitializer)
#include "tst_loquocryptoinitializer.moc"

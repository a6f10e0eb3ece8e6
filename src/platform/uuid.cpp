/*
 * Builds time-based UUIDs from a tick count, a random clock sequence and a random node. The last
 * tick count is kept between calls, so the time part keeps rising within the process.
 */
#include "platform/uuid.h"

#include <QRandomGenerator>

#include <array>

QString uuidV1(const QDateTime &time)
{
    // 100-ns intervals since 1582-10-15, the Gregorian reform.
    constexpr qint64 kGregorianOffsetMs = 12219292800000LL;
    static quint64 lastTicks = 0;
    // One millisecond is 10000 ticks. A repeated or earlier time takes the last count plus one
    // instead.
    quint64 ticks = quint64(time.toMSecsSinceEpoch() + kGregorianOffsetMs) * 10000ULL;
    // Several UUIDs in one millisecond still get distinct times.
    if (ticks <= lastTicks)
        ticks = lastTicks + 1;
    lastTicks = ticks;

    QRandomGenerator *rng = QRandomGenerator::system();
    const quint16 clockSeq = quint16(rng->generate() & 0x3FFF);
    std::array<quint8, 6> node{};
    const quint64 nodeBits = rng->generate64();
    for (int i = 0; i < 6; ++i)
        node[size_t(i)] = quint8(nodeBits >> (8 * i));
    node[0] |= 0x01; // multicast bit: marks a random node

    // The lowest bits come first in the text: the Unix epoch is 0x01B21DD213814000 ticks, which
    // gives 13814000-1dd2-11b2, the leading 1 of the last group being the version.
    const quint32 timeLow = quint32(ticks & 0xFFFFFFFFULL);
    const quint16 timeMid = quint16((ticks >> 32) & 0xFFFF);
    const quint16 timeHiVersion = quint16(((ticks >> 48) & 0x0FFF) | 0x1000);
    // Six random bits under the fixed variant bits, so this byte lies between 80 and bf.
    const quint8 clockHi = quint8(((clockSeq >> 8) & 0x3F) | 0x80);
    const quint8 clockLow = quint8(clockSeq & 0xFF);

    return QStringLiteral("%1-%2-%3-%4%5-%6%7%8%9%10%11")
        .arg(timeLow, 8, 16, QLatin1Char('0'))
        .arg(timeMid, 4, 16, QLatin1Char('0'))
        .arg(timeHiVersion, 4, 16, QLatin1Char('0'))
        .arg(clockHi, 2, 16, QLatin1Char('0'))
        .arg(clockLow, 2, 16, QLatin1Char('0'))
        .arg(node[0], 2, 16, QLatin1Char('0'))
        .arg(node[1], 2, 16, QLatin1Char('0'))
        .arg(node[2], 2, 16, QLatin1Char('0'))
        .arg(node[3], 2, 16, QLatin1Char('0'))
        .arg(node[4], 2, 16, QLatin1Char('0'))
        .arg(node[5], 2, 16, QLatin1Char('0'));
}

QString uuidV1() { return uuidV1(QDateTime::currentDateTimeUtc()); }

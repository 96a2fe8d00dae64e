// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentDigest.h"

#include <algorithm>

// Keeps only the first 8 of the 32 bytes that BLAKE2b-256 yields, so equal numbers mean equal
// blocks only with very high probability.
quint64 BlockDigest(QByteArrayView block) {
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    hash.addData(block);
    const QByteArrayView digest = hash.resultView();
    quint64 value = 0;
    // From the last kept byte down, so digest[0] ends lowest: bytes 01 02 and six zeros give
    // 0x0201.
    for (int i = BlockDigestBytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(digest[i]);
    return value;
}

QByteArray BlockDigests(QByteArrayView content) {
    QByteArray digests;
    // Rounds up to count a shorter last block: 4097 bytes make 2 blocks, 16 digest bytes; empty
    // content makes none.
    digests.reserve((content.size() + DigestBlockBytes - 1) / DigestBlockBytes * BlockDigestBytes);
    for (qsizetype at = 0; at < content.size(); at += DigestBlockBytes) {
        const quint64 digest =
            BlockDigest(content.sliced(at, std::min(DigestBlockBytes, content.size() - at)));
        // DigestAt in CopiesOfFile.cpp rebuilds the number from this byte order, so the two must
        // change together.
        for (int i = 0; i < BlockDigestBytes; ++i)
            digests.append(static_cast<char>((digest >> (8 * i)) & 0xFF));
    }
    return digests;
}

QByteArray ContentDigestOf(QByteArrayView content) {
    ContentDigester digester;
    digester.Add(content);
    return digester.Result();
}

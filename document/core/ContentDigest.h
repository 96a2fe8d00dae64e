// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

// Digests of file contents, by which a copy of old content tells what its file holds now: the
// whole content's, and one for each block of 4 KiB, the unit in which a write cut short by a
// crash or a power cut reaches the disk.

inline constexpr qsizetype DigestBlockBytes = 4096;
inline constexpr qsizetype BlockDigestBytes = 8;
inline constexpr qsizetype ContentDigestBytes = 32;

// The digest of one block (or of the shorter last one), as a number.
quint64 BlockDigest(QByteArrayView block);

// The block digests of a content, in order, each 8 bytes little-endian.
QByteArray BlockDigests(QByteArrayView content);

// A whole content's digest, made as it is read, chunk by chunk.
class ContentDigester {
  public:
    void Add(QByteArrayView bytes) { hash_.addData(bytes); }
    QByteArray Result() const { return hash_.result(); }

  private:
    QCryptographicHash hash_{QCryptographicHash::Blake2b_256};
};

QByteArray ContentDigestOf(QByteArrayView content);

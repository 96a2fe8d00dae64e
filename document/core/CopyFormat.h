// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/FileIdentity.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

// The format of a copy of a file's old content, which a save in place writes before it writes
// over the file. Numbers are 64-bit little-endian unless told otherwise.
//
// The header, 128 bytes and a path: "YRNCOPY2"; the state ('C' while the copy is written where
// it has a name from the start, 'R' once it is complete and on the disk), seven zero bytes; the
// old content's size; the file's device, inode, birth seconds, birth nanoseconds (32 bits) and
// flags (32 bits; bit 0: the birth is known); the path's length; when the copy was made, in
// nanoseconds since 1970; the old content's digest (32 bytes); the first 24 bytes of the digest
// of the header and path, taken with the state byte as zero; then the path of the file, as the
// system spells it. The old content follows.
//
// After it, one record for each save that writes over the file while the copy stands: "YRNWRITE",
// the size of the content written, the number of its 4 KiB blocks, each block's digest (8 bytes),
// the length of the edge and the edge: what the file held, as the record was made, in the block
// where the content ends (the file's bytes there stay, or come back with a cut, until the save's
// own reach the disk); and the digest of the record (32 bytes). A record is on the disk before its save touches the
// file, so a record cut short belongs to a save that wrote nothing.
//
// Copies of the first format ("YRNCOPY1": state, seven zero bytes, old size, device, inode, path
// length, path) have no birth, digest or records; they are still read.

inline constexpr qint64 CopyFixedHeaderBytes = 128;
inline constexpr qint64 FirstFormatHeaderBytes = 48;
inline constexpr qint64 CopyStateOffset = 8;
inline constexpr qint64 MaxCopyPathBytes = 4096;
inline constexpr char CopyBeingWritten = 'C';
inline constexpr char CopyComplete = 'R';

struct CopyHeader {
    int Version = 2;
    char State = CopyBeingWritten;
    qint64 OldSize = 0;
    FileIdentity Identity;
    QByteArray Path;
    qint64 MadeNs = 0;
    QByteArray OldDigest; // empty in the first format

    // Where the old content begins, and where it ends and the records begin.
    qint64 ContentOffset() const;
    qint64 RecordsOffset() const { return ContentOffset() + OldSize; }
};

QByteArray CopyHeaderBytes(const CopyHeader& header);

// How many bytes the whole header takes, read from its fixed part (at least
// CopyFixedHeaderBytes bytes, or fewer when the copy is shorter); nothing when they begin no
// header.
std::optional<qint64> CopyHeaderSize(QByteArrayView fixed);
// The header in `bytes` (as many as CopyHeaderSize said) of a copy of `copySize` bytes; nothing
// when it is damaged or does not fit the copy.
std::optional<CopyHeader> ParseCopyHeader(QByteArrayView bytes, qint64 copySize);

// A save that wrote over the file while the copy stood: the size of what it wrote, the digests
// of its blocks, and the file's bytes in the block where it ends, as they were before it.
struct WriteRecord {
    qint64 Size = 0;
    QByteArray BlockDigests;
    QByteArray Edge;
    friend bool operator==(const WriteRecord&, const WriteRecord&) = default;
};

QByteArray WriteRecordBytes(const WriteRecord& record);
// The whole records at the start of `bytes`, up to the first that is cut short or damaged.
std::vector<WriteRecord> ParseWriteRecords(QByteArrayView bytes);
// The number of bytes the record takes in the copy.
qint64 WriteRecordByteCount(const WriteRecord& record);

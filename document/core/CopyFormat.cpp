// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyFormat.h"

#include "document/core/ContentDigest.h"

#include <cstring>
#include <limits>

namespace {

// Turns the header of a copy and the write records after it into bytes and back. Writing appends
// the fields in a fixed order, so the numeric offsets used in reading must match it. A reader
// first calls CopyHeaderSize on the fixed part to learn how many bytes to load, then
// ParseCopyHeader on the whole header, and hands the bytes from RecordsOffset on to
// ParseWriteRecords. What is read counts as possibly damaged: lengths are bounded before they are
// used, and digests are compared before a second-format header or a record is accepted.
constexpr char Magic[8] = {'Y', 'R', 'N', 'C', 'O', 'P', 'Y', '2'};
constexpr char FirstMagic[8] = {'Y', 'R', 'N', 'C', 'O', 'P', 'Y', '1'};
constexpr char RecordMagic[8] = {'Y', 'R', 'N', 'W', 'R', 'I', 'T', 'E'};
// The fields before the check take 8 + 8 + 8 + 8 + 8 + 8 + 4 + 4 + 8 + 8 + 32 = 104 bytes; with
// the 24 of the check they make CopyFixedHeaderBytes, 128, where the path starts.
constexpr qint64 HeaderCheckOffset = 104;
constexpr qint64 HeaderCheckBytes = 24;
// The part of a record whose length never varies: magic, content size and block count, 8 bytes
// each.
constexpr qint64 RecordFixedBytes = 24;

void Put(QByteArray& bytes, quint64 value, int size = 8) {
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Goes from the highest byte down, undoing Put: the bytes 34 12 (hex) with size 2 give 0x12, then
// 0x1234. It checks no bounds, so the caller must know that `at + size` lies within `bytes`.
quint64 NumberAt(QByteArrayView bytes, qint64 at, int size = 8) {
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A count of bytes that the header gives, as a size the program can add to others.
std::optional<qint64> AsSize(quint64 value) {
    // A larger value would turn negative as a qint64 and slip past later comparisons with the
    // copy's size.
    if (value > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(value);
}

std::optional<qint64> Sum(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::nullopt;
    return sum;
}

// The header's own check: its bytes and the path's, with the state and the check as zero.
QByteArray HeaderCheck(QByteArrayView header) {
    // Works on its own copy, as the bytes are changed. With the state left out, the check stays
    // valid when only the state byte goes from 'C' to 'R'. The header must have its full 128 fixed
    // bytes.
    QByteArray bytes = header.toByteArray();
    bytes[CopyStateOffset] = '\0';
    std::memset(bytes.data() + HeaderCheckOffset, 0, HeaderCheckBytes);
    return ContentDigestOf(bytes).left(HeaderCheckBytes);
}

// Rounds up without adding to `size` first, which could overflow near the maximum. With blocks of
// 4096 bytes, 0 gives 0, 4096 gives 1 and 4097 gives 2.
qint64 BlockCount(qint64 size) {
    return size / DigestBlockBytes + (size % DigestBlockBytes != 0);
}

} // namespace

qint64 CopyHeader::ContentOffset() const {
    // The path has no terminator or padding, so the content follows it directly: a path of 20
    // bytes gives 148 in the second format and 68 in the first.
    return (Version == 1 ? FirstFormatHeaderBytes : CopyFixedHeaderBytes) + Path.size();
}

// Writes the second format whatever `header.Version` says.
QByteArray CopyHeaderBytes(const CopyHeader& header) {
    QByteArray bytes(Magic, sizeof Magic);
    bytes.append(header.State);
    bytes.append(7, '\0');
    Put(bytes, quint64(header.OldSize));
    Put(bytes, header.Identity.Device);
    Put(bytes, header.Identity.Inode);
    Put(bytes, quint64(header.Identity.BirthSeconds));
    Put(bytes, header.Identity.BirthNanoseconds, 4);
    Put(bytes, header.Identity.BirthKnown ? 1 : 0, 4);
    Put(bytes, quint64(header.Path.size()));
    Put(bytes, quint64(header.MadeNs));
    // Cut or filled with zeros to exactly 32 bytes, so that an empty digest does not shift the
    // check and the path.
    QByteArray digest = header.OldDigest.left(ContentDigestBytes);
    digest.resize(ContentDigestBytes, '\0');
    bytes.append(digest);
    bytes.append(HeaderCheckBytes, '\0');
    bytes.append(header.Path);
    // Taken only once the path is in place, since the check covers it, and while the check's own
    // bytes are still zero.
    const QByteArray check = HeaderCheck(bytes);
    std::memcpy(bytes.data() + HeaderCheckOffset, check.constData(), HeaderCheckBytes);
    return bytes;
}

std::optional<qint64> CopyHeaderSize(QByteArrayView fixed) {
    // Tried first, with its own smaller minimum, because a whole copy of the first format can be
    // shorter than 128 bytes.
    if (fixed.size() >= FirstFormatHeaderBytes && std::memcmp(fixed.data(), FirstMagic, 8) == 0) {
        const quint64 pathLength = NumberAt(fixed, 40);
        if (pathLength > quint64(MaxCopyPathBytes))
            return std::nullopt;
        return FirstFormatHeaderBytes + qint64(pathLength);
    }
    if (fixed.size() < CopyFixedHeaderBytes || std::memcmp(fixed.data(), Magic, 8) != 0)
        return std::nullopt;
    const quint64 pathLength = NumberAt(fixed, 56);
    // Compared while still unsigned, so a huge length cannot become negative; the result is at
    // most 128 + 4096 = 4224.
    if (pathLength > quint64(MaxCopyPathBytes))
        return std::nullopt;
    return CopyFixedHeaderBytes + qint64(pathLength);
}

std::optional<CopyHeader> ParseCopyHeader(QByteArrayView bytes, qint64 copySize) {
    const std::optional<qint64> headerSize = CopyHeaderSize(bytes);
    if (!headerSize || bytes.size() < *headerSize)
        return std::nullopt;
    // Drops whatever the caller read beyond the header, since the path is taken as everything
    // after the fixed part and the check covers all of `bytes`.
    bytes = bytes.first(*headerSize);
    CopyHeader header;
    header.State = bytes[CopyStateOffset];
    for (qint64 i = CopyStateOffset + 1; i < 16; ++i)
        if (bytes[i] != '\0')
            return std::nullopt;
    if (header.State != CopyBeingWritten && header.State != CopyComplete)
        return std::nullopt;
    const std::optional<qint64> oldSize = AsSize(NumberAt(bytes, 16));
    if (!oldSize)
        return std::nullopt;
    header.OldSize = *oldSize;
    header.Identity.Device = NumberAt(bytes, 24);
    header.Identity.Inode = NumberAt(bytes, 32);
    if (bytes.startsWith(QByteArrayView(FirstMagic, 8))) {
        header.Version = 1;
        header.Path = bytes.sliced(FirstFormatHeaderBytes).toByteArray();
    } else {
        // The first format has no such check, so there only the magic, the zero bytes, the state
        // and the sizes can show damage.
        if (HeaderCheck(bytes) != bytes.sliced(HeaderCheckOffset, HeaderCheckBytes))
            return std::nullopt;
        const quint64 flags = NumberAt(bytes, 52, 4);
        if (flags > 1)
            return std::nullopt;
        // The cast brings back the sign that Put's unsigned form hid: a birth before 1970 has
        // negative seconds.
        header.Identity.BirthSeconds = qint64(NumberAt(bytes, 40));
        header.Identity.BirthNanoseconds = quint32(NumberAt(bytes, 48, 4));
        header.Identity.BirthKnown = flags == 1;
        header.MadeNs = qint64(NumberAt(bytes, 64));
        header.OldDigest = bytes.sliced(72, ContentDigestBytes).toByteArray();
        header.Path = bytes.sliced(CopyFixedHeaderBytes).toByteArray();
    }
    // The old content must lie within the copy.
    const std::optional<qint64> end = Sum(header.ContentOffset(), header.OldSize);
    // Bytes beyond the end are allowed, as records may follow. With a 20-byte path and 1000 bytes
    // of old content the end is 148 + 1000 = 1148, so a copy of 1100 bytes is refused and one of
    // 1300 is not.
    if (header.Path.isEmpty() || !end || *end > copySize)
        return std::nullopt;
    return header;
}

qint64 WriteRecordByteCount(const WriteRecord& record) {
    // The lone 8 is the edge's length field. This sum must stay in step with WriteRecordBytes: 16
    // bytes of block digests and an edge of 100 take 24 + 16 + 8 + 100 + 32 = 180.
    return RecordFixedBytes + record.BlockDigests.size() + 8 + record.Edge.size() +
           ContentDigestBytes;
}

QByteArray WriteRecordBytes(const WriteRecord& record) {
    QByteArray bytes(RecordMagic, sizeof RecordMagic);
    Put(bytes, quint64(record.Size));
    // The count comes from the digests, not from Size; ParseWriteRecords stops at a record where
    // the two disagree.
    Put(bytes, quint64(record.BlockDigests.size() / BlockDigestBytes));
    bytes.append(record.BlockDigests);
    Put(bytes, quint64(record.Edge.size()));
    bytes.append(record.Edge);
    // Must come last, as it covers every byte of the record before it.
    bytes.append(ContentDigestOf(bytes));
    return bytes;
}

std::vector<WriteRecord> ParseWriteRecords(QByteArrayView bytes) {
    std::vector<WriteRecord> records;
    qint64 at = 0;
    while (bytes.size() - at >= RecordFixedBytes &&
           std::memcmp(bytes.data() + at, RecordMagic, sizeof RecordMagic) == 0) {
        const std::optional<qint64> size = AsSize(NumberAt(bytes, at + 8));
        const quint64 count = NumberAt(bytes, at + 16);
        if (!size || count != quint64(BlockCount(*size)))
            break;
        // Within what is there: the count cannot make the sum wrap, as it matches the size.
        const qint64 digestBytes = qint64(count) * BlockDigestBytes;
        const qint64 left = bytes.size() - at - RecordFixedBytes;
        // The first test keeps the subtraction in the second from going negative; the 8 bytes are
        // the edge's length, read next.
        if (digestBytes > left || left - digestBytes < 8)
            break;
        const quint64 tail = NumberAt(bytes, at + RecordFixedBytes + digestBytes);
        // An edge lies within one block, so a longer one means damage; the bound also makes the
        // cast to qint64 harmless.
        if (tail > quint64(DigestBlockBytes) ||
            left - digestBytes - 8 < qint64(tail) + ContentDigestBytes)
            break;
        const qint64 length = RecordFixedBytes + digestBytes + 8 + qint64(tail);
        // `length` leaves out the digest, which sits right behind the bytes it covers. A mismatch
        // ends the reading but keeps the records already found.
        if (ContentDigestOf(bytes.sliced(at, length)) != bytes.sliced(at + length, ContentDigestBytes))
            break;
        records.push_back({*size, bytes.sliced(at + RecordFixedBytes, digestBytes).toByteArray(),
                           bytes.sliced(at + length - qint64(tail), qint64(tail)).toByteArray()});
        at += length + ContentDigestBytes;
    }
    return records;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a copy of old content: a header read from them names an old content that lies
// within the copy, and what is read back is what the same numbers write; records read are whole.
#include "document/core/ContentDigest.h"
#include "document/core/CopyFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView copy(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<qint64> headerSize = CopyHeaderSize(copy);
    const std::optional<CopyHeader> header = ParseCopyHeader(copy, copy.size());
    if (!header)
        return 0;
    if (!headerSize || *headerSize != header->ContentOffset() || header->OldSize < 0 ||
        header->RecordsOffset() > copy.size() || header->Path.isEmpty())
        std::abort();
    if (header->Version == 2 && CopyHeaderBytes(*header) != copy.first(*headerSize))
        std::abort();
    const QByteArrayView rest = copy.sliced(header->RecordsOffset());
    qint64 at = 0;
    for (const WriteRecord& record : ParseWriteRecords(rest)) {
        if (record.Size < 0 || record.Edge.size() > DigestBlockBytes ||
            record.BlockDigests.size() !=
                (record.Size / DigestBlockBytes + (record.Size % DigestBlockBytes != 0)) *
                    BlockDigestBytes)
            std::abort();
        const QByteArray bytes = WriteRecordBytes(record);
        if (qint64(bytes.size()) != WriteRecordByteCount(record) ||
            rest.sliced(at, bytes.size()) != bytes)
            std::abort();
        at += bytes.size();
    }
    return 0;
}

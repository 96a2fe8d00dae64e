// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a key file: the first line is the bytes up to the first CR, LFs kept.
#include "app/core/CodePage.h"
#include "document/core/TextFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView file(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString line = FirstLineOfBytes(file);
    if (line.contains(QChar(u'\r')))
        std::abort();
    const QByteArray bytes = CodePage::FromText(line);
    if (!file.startsWith(bytes))
        std::abort();
    if (bytes.size() < file.size() && file[bytes.size()] != '\r')
        std::abort();
    return 0;
}

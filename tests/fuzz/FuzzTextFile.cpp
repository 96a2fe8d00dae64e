// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a document file: reading never fails, saving what was read with its line break
// gives the file back, and reading that again gives the same text.
#include "app/core/CodePage.h"
#include "document/core/TextFile.h"
#include "support/DocumentText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView file(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = DocumentTextOf(file);
    const QByteArray saved = FileBytesOf(text, FinalLineBreakOf(file));
    if (DocumentTextOf(saved) != text)
        std::abort();
    // A file that ends with a line break of any kind is saved back byte for byte; one without
    // gains CR LF.
    const bool ended = file.endsWith('\r') || file.endsWith('\n');
    if (saved != (ended ? file.toByteArray() : file.toByteArray() + "\r\n"))
        std::abort();
    // The bytes themselves as a text: reading what was written gives it back.
    const QString asText = CodePage::ToText(file);
    if (DocumentTextOf(FileBytesOf(asText)) != asText)
        std::abort();
    return 0;
}

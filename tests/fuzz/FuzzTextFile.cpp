// Any bytes as a document file: reading never fails, and saving what was read and reading it
// again gives the same text.
#include "app/CodePage.h"
#include "document/TextFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView file(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = TextOfFileBytes(file);
    const QByteArray saved = FileBytesOf(text);
    if (TextOfFileBytes(saved) != text)
        std::abort();
    // A file that ends with CR LF is saved back byte for byte.
    if (file.endsWith("\r\n") && saved != file)
        std::abort();
    // The bytes themselves as a text: reading what was written gives it back.
    const QString asText = CodePage::ToText(file);
    if (TextOfFileBytes(FileBytesOf(asText)) != asText)
        std::abort();
    return 0;
}

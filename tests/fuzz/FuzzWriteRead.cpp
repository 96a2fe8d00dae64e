// SPDX-License-Identifier: GPL-3.0-or-later
// Any text with any line break a document can remember: reading what was written gives the
// text back, and saving that again gives the same bytes. The first byte chooses the line break,
// the rest are the text's code-page bytes. Also as a key: a key saved as the key dialog saves it
// reads back as its first line.
#include "app/core/CodePage.h"
#include "document/core/TextFile.h"
#include "support/DocumentText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    constexpr LineBreak breaks[] = {LineBreak::CrLf, LineBreak::Lf, LineBreak::Cr};
    const LineBreak ending = breaks[data[0] % 3];
    const QString text = CodePage::ToText(
        QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const QByteArray file = FileBytesOf(text, ending);
    if (DocumentTextOf(file) != text)
        std::abort();
    if (FileBytesOf(DocumentTextOf(file), FinalLineBreakOf(file)) != file)
        std::abort();
    if (FirstLineOfBytes(FileBytesOf(text)) != text.left(text.indexOf(u'\r')))
        std::abort();
    return 0;
}

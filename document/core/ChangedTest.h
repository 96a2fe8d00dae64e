// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

#include <functional>

class SavedTextStore;

// The changed test: whether the editor's whole text differs from the saved text, by 16-bit
// code. With no edit since the text was last saved or read (`editedSinceMarked` false) the
// answer is known at once; otherwise the editor's UTF-8 is asked for and compared whole, so a
// text edited back to the saved one is unchanged. The bytes are asked for only then, since
// getting them may move the editor's buffer.
bool DocumentChanged(bool editedSinceMarked, const std::function<QByteArrayView()>& editorUtf8,
                     const SavedTextStore& savedText);

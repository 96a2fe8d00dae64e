// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChangedTest.h"

#include "document/core/SavedText.h"

// The && leaves editorUtf8 uncalled without an edit; its view is used within the same expression.
bool DocumentChanged(bool editedSinceMarked, const std::function<QByteArrayView()>& editorUtf8,
                     const SavedTextStore& savedText) {
    return editedSinceMarked && !savedText.EqualsUtf8(editorUtf8());
}

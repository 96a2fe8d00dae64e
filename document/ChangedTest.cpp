// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChangedTest.h"

#include "app/TextBox.h"
#include "document/SavedText.h"

// The edit flag comes first, so the whole-text comparison runs only after an edit.
bool DocumentChanged(const TextBox& editor, const SavedTextStore& savedText) {
    return editor.EditedSinceMarked() && !savedText.EqualsEditorText(editor);
}

#include "ChangedTest.h"

#include "app/TextBox.h"

bool DocumentChanged(const TextBox& editor, QStringView savedText) {
    return editor.EditedSinceMarked() && !editor.TextEquals(savedText);
}

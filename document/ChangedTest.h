// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class SavedTextStore;
class TextBox;

// The changed test: whether the editor's whole text differs from the saved text, by 16-bit
// code. With no edit since the text was last saved or read the answer is known at once;
// otherwise the whole text is compared, so a text edited back to the saved one is unchanged.
bool DocumentChanged(const TextBox& editor, const SavedTextStore& savedText);

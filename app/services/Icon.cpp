// SPDX-License-Identifier: GPL-3.0-or-later
#include "Icon.h"

#include <QIcon>
#include <QPixmap>

namespace {

// 32 x 32 pixels in a few of the 16 standard colours: a page of text with a key.
const char* const IconXpm[] = {"32 32 7 1",
                               ". c None",
                               "w c #FFFFFF",
                               "k c #000000",
                               "s c #C0C0C0",
                               "b c #0000FF",
                               "y c #FFFF00",
                               "o c #808000",
                               "................................",
                               "................................",
                               "....kkkkkkkkkkkkkkk.............",
                               "....kwwwwwwwwwwwwkwk............",
                               "....kwwwwwwwwwwwwkswk...........",
                               "....kwwwwwwwwwwwwksswk..........",
                               "....kwwwwwwwwwwwwkssswk.........",
                               "....kwwwwwwwwwwwwksssskk........",
                               "....kwwwwwwwwwwwwwwwwwwk........",
                               "....kwwwwwwwwwwwwwwwwwwk........",
                               "....kwwbbbbbbbbbbbbbbwwk........",
                               "....kwwwwwwwwwwwwwwwwwwk........",
                               "....kwwwwwwwwwwwwwwwwwwk........",
                               "....kwwbbbbbbbbbbbbbbwwk........",
                               "....kwwwwwwwwwwwwwwwwwwk........",
                               "....kwwwwwwwwwwwwwwwwwwk........",
                               "....kwwbbbbbbbbbbbbbbwwk........",
                               "....kwwwwwwwwwwwwwwwwwwooo......",
                               "....kwwwwwwwwwwwwwwwwooyyyoo....",
                               "....kwwbbbbbbbbbbbbboyyyyyyyo...",
                               "....kwwwwwwwwwwwwwwwoyyyyyyyo...",
                               "....kwwwwwwwwwwwwwwoyyyk..yyyo..",
                               "....kwwbbbbbbbwwwwwoyyyk..yyyo..",
                               "....kwwwwwwwwwwwwwwoyyyk..yyyo..",
                               "....kwwwwwwwwwwwwwwwoyyyyyyyo...",
                               "....kwwwwwwwwwwwwwwwoyyyyyyyo...",
                               "....kwwwwwwwwwwwwwwwwooyyyoo....",
                               "....kwwwwwwwwwwwwwwwwyyyyo......",
                               "....kwwwwwwwwwwwwwwwwwwyyo......",
                               "....kkkkkkkkkkkkkkkkkyyyyo......",
                               ".....................yyyyo......",
                               "................................"};

} // namespace

// Turns the XPM text above into the icon that main sets for the application and SetUpFixedDialog
// for each small dialog. The first string, "32 32 7 1", gives the width, the height, the number of
// colours and the characters per pixel; seven colour strings follow, then the rows, top to bottom.
// The first row with ink reads as 4 transparent pixels, 15 black and 13 transparent, 32 in all. A
// change to the picture must keep these counts true, and a new colour needs its own string and a
// higher colour count.
QIcon ProgramIcon() {
    // Built on the first call and kept, so the text is parsed once however many dialogs open. A
    // QPixmap needs the application object, so that first call must come after QApplication is
    // made, as it does in main.
    static const QIcon icon{QPixmap(IconXpm)};
    // The copy is cheap, because QIcon shares its data between copies.
    return icon;
}

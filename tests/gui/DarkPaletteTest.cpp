// SPDX-License-Identifier: GPL-3.0-or-later
// The About box and the key dialog on a desktop with a dark palette: every caption stays readable
// against what is behind it, in the colours the palette resolves to and as painted.
#include "support/MainWindowFixture.h"

#include "cipher/frmKey.h"
#include "commands/frmAbout.h"

#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The contrast ratio of two colours as accessibility guidelines define it: 1 (none) to 21.
double Contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text that guidelines call readable at this size.
constexpr double Readable = 4.5;

// The strongest contrast between the pixels of `area` and `background`: the text's strokes.
double PaintedContrast(const QImage& image, const QRect& area, const QColor& background) {
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, Contrast(image.pixelColor(x, y), background));
    return best;
}

// A dark desktop palette while the windows are built and shown; the old one afterwards.
class DarkDesktop : public MainWindowFixture {
  protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        QApplication::setPalette(QPalette(QColor(53, 53, 53), QColor(35, 35, 35)));
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        QApplication::setPalette(saved_);
    }

    template <typename Window> Window* Shown() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<Window*>(w); shown && shown->isVisible())
                return shown;
        return nullptr;
    }

  private:
    QPalette saved_;
};

} // namespace

TEST_F(DarkDesktop, TheAboutBoxKeepsItsLightGreyWithDarkText) {
    ASSERT_LT(Contrast(QApplication::palette().color(QPalette::WindowText), QColor(224, 224, 224)),
              2)
        << "the dark palette's own text would be lost on the box's grey";
    Menu("menuAbout")->trigger();
    frmAbout* box = Shown<frmAbout>();
    ASSERT_NE(box, nullptr);
    const QColor grey(224, 224, 224);
    EXPECT_EQ(box->palette().color(QPalette::Window), grey);
    const QImage painted = box->grab().toImage();
    EXPECT_EQ(painted.pixelColor(2, 2), grey) << "the box's own background, as painted";
    for (QLabel* label : {Named<QLabel>(box, "lblName"), Named<QLabel>(box, "lblVersion"),
                          Named<QLabel>(box, "lblCompany"), Named<QLabel>(box, "lblAutor")}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(Contrast(label->palette().color(label->foregroundRole()), grey), Readable);
        EXPECT_GE(PaintedContrast(painted, label->geometry(), grey), Readable);
    }
    const QPalette& button = Named<QPushButton>(box, "kmdOk")->palette();
    EXPECT_GE(Contrast(button.color(QPalette::ButtonText), button.color(QPalette::Button)),
              Readable);
}

TEST_F(DarkDesktop, TheKeyDialogFollowsThePaletteAndStaysReadable) {
    Menu("menuKey")->trigger();
    frmKey* dialog = Shown<frmKey>();
    ASSERT_NE(dialog, nullptr);
    const QColor background = dialog->palette().color(QPalette::Window);
    EXPECT_EQ(background, QApplication::palette().color(QPalette::Window));
    const QImage painted = dialog->grab().toImage();
    EXPECT_EQ(painted.pixelColor(2, 2), background);
    for (QLabel* label : {Named<QLabel>(dialog, "Label1"), Named<QLabel>(dialog, "lblLenth")}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(Contrast(label->palette().color(label->foregroundRole()), background), Readable);
        EXPECT_GE(PaintedContrast(painted, label->geometry(), background), Readable);
    }
    for (QPushButton* button :
         {Named<QPushButton>(dialog, "cmdSave"), Named<QPushButton>(dialog, "cmdCancel")}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QPalette& colours = button->palette();
        EXPECT_GE(Contrast(colours.color(QPalette::ButtonText), colours.color(QPalette::Button)),
                  Readable);
    }
}

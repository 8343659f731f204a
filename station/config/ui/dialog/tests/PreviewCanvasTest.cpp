/*
 * Checks the preview's coordinate arithmetic and its drawing primitives with small hand-computed
 * cases. The first test needs only a PreviewGeometry value; the second draws on one in-memory
 * canvas and reads pixels back, comparing with the default RgbColour for untouched ones.
 */
#include <gtest/gtest.h>

#include "CamMovPreviewPanel.h"
#include "PreviewCanvas.h"

TEST(PreviewCanvas, PictureStandsCentredInThePanel)
{
    // PAL and NTSC pictures in the 354 x 290 panel; the division truncates toward zero.
    const PreviewGeometry pal{352, 288, 354, 290};
    EXPECT_EQ(pal.OriginX(), 1);
    EXPECT_EQ(pal.ToPictureX(11), 10);
    EXPECT_EQ(pal.ToPictureY(0), -1);
    const PreviewGeometry ntsc{352, 240, 354, 290};
    // (290 - 240) / 2 = 25 rows lie above the picture, so panel row 35 is picture row 10; the
    // picture's rows end at 239.
    EXPECT_EQ(ntsc.OriginY(), 25);
    EXPECT_EQ(ntsc.ToPictureY(35), 10);
    EXPECT_FALSE(ntsc.InPicture(10, 240));
    const PreviewGeometry narrow{352, 288, 351, 287};  // smaller panel: -1 / 2 is 0
    EXPECT_EQ(narrow.OriginX(), 0);
}

TEST(PreviewCanvas, LinesLeaveOutTheirEndAndTheHatchFillsEveryOtherDiagonal)
{
    PreviewCanvas canvas;
    canvas.Clear(40, 40);
    const RgbColour c{1, 2, 3};
    canvas.Line(0, 0, 5, 0, c);
    EXPECT_EQ(canvas.At(4, 0), c);
    EXPECT_EQ(canvas.At(5, 0), RgbColour{});
    canvas.Line(30, 30, 45, 30, c);  // clipped at the edge
    EXPECT_EQ(canvas.At(39, 30), c);

    // The line above marked (31, 30), an odd-sum pixel inside the hatch square, which would fail
    // the check below.
    canvas.Clear(40, 40);
    CamMovPreviewPanel::DrawHatch(canvas, 16, 16, 16, c);
    int marked = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x) {
            const bool on = canvas.At(x, y) == c;
            marked += on;
            if ((x + y) % 2 != 0) {
                EXPECT_FALSE(on) << x << "," << y;
            }
        }
    EXPECT_GT(marked, 100);
    EXPECT_EQ(canvas.At(16, 16), RgbColour{});  // k = 0 is a line of no length
    canvas.FillRect(-5, -5, 10, 10, c);
    EXPECT_EQ(canvas.At(4, 4), c);
    EXPECT_EQ(canvas.At(5, 5), RgbColour{});
}

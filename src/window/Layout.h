// Layout.h: where each control of the main window stands.
//
// The form's fixed pixel layout, read by CreateGUIControls. Positions are
// relative to the control's parent; a side of -1 is the toolkit's default.
// The frame's only child, WxPanel1, is stretched over the whole client area
// by the toolkit, so its children stand at their positions in the client
// area.

#ifndef VELMO_LAYOUT_H
#define VELMO_LAYOUT_H

namespace layout
{

enum Control
{
    WxPanel1,
    WxPanel2,
    WxButton1,
    WxButton2,
    WxButton3,
    WxButton4,
    WxButton5,
    WxButton6,
    WxButton7,
    WxStaticText1,
    WxStaticText2,
    WxChoice1,
    WxEdit1,
    WxEdit2,
    WxStaticText3,
    WxStaticText4,
    WxStaticText5,
    WxStaticText6,
    WxStaticText7,
    WxEdit3,
    WxEdit4,
    WxButton8,
    WxButton9,
    WxChoice2,
    WxStaticText8,
    WxStaticLine1,
    ControlCount,
    Frame = -1,
};

struct Place
{
    const char* control;   // the window's member that holds the control
    Control parent;
    int x;
    int y;
    int width;
    int height;
};

// In creation order.
constexpr Place kPlaces[ControlCount] = {
    {"WxPanel1", Frame, -3, -1, 531, 372},
    {"WxPanel2", WxPanel1, 2, 1, 161, 369},
    {"WxButton1", WxPanel2, 20, 51, 120, 32},
    {"WxButton2", WxPanel2, 21, 89, 120, 32},
    {"WxButton3", WxPanel2, 22, 126, 120, 32},
    {"WxButton4", WxPanel2, 21, 164, 120, 32},
    {"WxButton5", WxPanel2, 22, 202, 120, 32},
    {"WxButton6", WxPanel2, 23, 239, 120, 32},
    {"WxButton7", WxPanel2, 23, 278, 120, 32},
    {"WxStaticText1", WxPanel2, 17, 14, -1, -1},
    {"WxStaticText2", WxPanel1, 230, 62, -1, -1},
    {"WxChoice1", WxPanel1, 295, 179, 143, 23},
    {"WxEdit1", WxPanel1, 295, 211, 48, 26},
    {"WxEdit2", WxPanel1, 389, 211, 48, 26},
    {"WxStaticText3", WxPanel1, 351, 214, -1, -1},
    {"WxStaticText4", WxPanel1, 229, 215, -1, -1},
    {"WxStaticText5", WxPanel1, 229, 180, -1, -1},
    {"WxStaticText6", WxPanel1, 228, 146, -1, -1},
    {"WxStaticText7", WxPanel1, 228, 115, -1, -1},
    {"WxEdit3", WxPanel1, 295, 144, 141, 21},
    {"WxEdit4", WxPanel1, 295, 113, 141, 21},
    {"WxButton8", WxPanel1, 341, 310, 174, 51},
    {"WxButton9", WxPanel1, 294, 247, 145, 30},
    {"WxChoice2", WxPanel1, 177, 333, 122, 23},
    {"WxStaticText8", WxPanel1, 177, 308, -1, -1},
    {"WxStaticLine1", WxPanel1, 162, 287, 366, -1},
};

// The frame's outer size and its place at creation, before it is centred.
constexpr int kFrameX = 8;
constexpr int kFrameY = 8;
constexpr int kFrameWidth = 542;
constexpr int kFrameHeight = 407;

// Where control `c` stands in the frame's client area.
constexpr void ClientPosition(Control c, int& x, int& y)
{
    x = 0;
    y = 0;
    for (Control at = c; at != Frame && at != WxPanel1; at = kPlaces[at].parent)
    {
        x += kPlaces[at].x;
        y += kPlaces[at].y;
    }
}

}  // namespace layout

#endif

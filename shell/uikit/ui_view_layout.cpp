/*
 * Reads and changes single quantities of a view's position and size. The frame setters copy the
 * frame, change one part and hand the whole back through setFrame; the centre setters go through
 * setCenter. Nothing is stored here, so every call works from the view's present geometry.
 */
#include "shell/uikit/ui_view_layout.h"

#include "platform/ui/view.h"

using platform::Rect;

namespace UIViewLayout {

double x(const View& v) { return v.frame().origin.x; }
void setX(View& v, double value) {
    Rect f = v.frame();
    f.origin.x = value;
    v.setFrame(f);
}
double y(const View& v) { return v.frame().origin.y; }
void setY(View& v, double value) {
    Rect f = v.frame();
    f.origin.y = value;
    v.setFrame(f);
}
double left(const View& v) { return x(v); }
void setLeft(View& v, double value) { setX(v, value); }
double top(const View& v) { return y(v); }
void setTop(View& v, double value) { setY(v, value); }
double right(const View& v) { return v.frame().origin.x + v.frame().size.width; }
// Moves the view without resizing it: right edge 100 with width 30 gives x = 70. Since the current
// width is used, set the width first when both change.
void setRight(View& v, double value) {
    Rect f = v.frame();
    f.origin.x = value - f.size.width;
    v.setFrame(f);
}
double bottom(const View& v) { return v.frame().origin.y + v.frame().size.height; }
// Works like setRight, with the current height: bottom 100 and height 40 give y = 60.
void setBottom(View& v, double value) {
    Rect f = v.frame();
    f.origin.y = value - f.size.height;
    v.setFrame(f);
}
double centerX(const View& v) { return v.center().x; }
void setCenterX(View& v, double value) { v.setCenter({value, v.center().y}); }
double centerY(const View& v) { return v.center().y; }
void setCenterY(View& v, double value) { v.setCenter({v.center().x, value}); }
double width(const View& v) { return v.frame().size.width; }
// The origin stays, so the right edge and the centre move.
void setWidth(View& v, double value) {
    Rect f = v.frame();
    f.size.width = value;
    v.setFrame(f);
}
double height(const View& v) { return v.frame().size.height; }
void setHeight(View& v, double value) {
    Rect f = v.frame();
    f.size.height = value;
    v.setFrame(f);
}
Size size(const View& v) { return v.frame().size; }
void setSize(View& v, Size value) {
    Rect f = v.frame();
    f.size = value;
    v.setFrame(f);
}
Point origin(const View& v) { return v.frame().origin; }
void setOrigin(View& v, Point value) {
    Rect f = v.frame();
    f.origin = value;
    v.setFrame(f);
}

}  // namespace UIViewLayout

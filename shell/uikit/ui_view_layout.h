#pragma once
// Frame geometry of a view (UIView(Layout)); UIView(TTMGeometry) names a
// subset of the same accessors. Getters read the frame or the centre; each
// setter changes only its quantity and keeps the rest of the frame. Points
// in the superview's coordinates; any value is passed on unchanged.
#include "platform/graphics/geometry.h"

namespace platform::ui {
class View;
}

namespace UIViewLayout {
using platform::Point;
using platform::Size;
using platform::ui::View;

double x(const View& v);
void setX(View& v, double x);
double y(const View& v);
void setY(View& v, double y);
double left(const View& v);
void setLeft(View& v, double left);
double top(const View& v);
void setTop(View& v, double top);
double right(const View& v);
void setRight(View& v, double right);
double bottom(const View& v);
void setBottom(View& v, double bottom);
double centerX(const View& v);
void setCenterX(View& v, double centerX);
double centerY(const View& v);
void setCenterY(View& v, double centerY);
double width(const View& v);
void setWidth(View& v, double width);
double height(const View& v);
void setHeight(View& v, double height);
Size size(const View& v);
void setSize(View& v, Size size);
Point origin(const View& v);
void setOrigin(View& v, Point origin);
}  // namespace UIViewLayout

namespace UIViewTTMGeometry = UIViewLayout;

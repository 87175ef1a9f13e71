#pragma once
#include "platform/location/location.h"

// The three datums the map kits speak, and the public formulas between them:
//  - WGS-84: the device's GPS, and every map outside China;
//  - GCJ-02: the datum Chinese maps must use inside China (AMap's, and what
//    a kit's own user location reports there);
//  - BD-09: Baidu's further offset of GCJ-02.
// Outside China (the kits' rectangle test) coordinates stay WGS-84.
namespace platform::location {

// The rough rectangle around China that the kits test against.
bool outOfChina(const Coordinate& c);

Coordinate wgs84ToGcj02(const Coordinate& wgs);
// Inverse of wgs84ToGcj02 by iteration (below a millimetre inside China).
Coordinate gcj02ToWgs84(const Coordinate& gcj);
// The plain BD-09 formulas (applied wherever the point is).
Coordinate gcj02ToBd09(const Coordinate& gcj);
Coordinate bd09ToGcj02(const Coordinate& bd);
// Device coordinates to Baidu's and back; unchanged outside China.
Coordinate wgs84ToBd09(const Coordinate& wgs);
Coordinate bd09ToWgs84(const Coordinate& bd);

}  // namespace platform::location

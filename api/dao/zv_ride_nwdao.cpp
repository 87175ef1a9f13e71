/*
 * Turns the sport statistics row into a lookup table and the function that posts it.
 */
#include "api/dao/zv_ride_nwdao.h"

#include "api/url/zv_url.h"

const ZVDaoTable& ZVRideNWDAO::table() {
    static const ZVDaoTable rows({ZV_RIDE_NWDAO_ROWS(ZV_DAO_ROW_ENTRY)});
    return rows;
}

#define ZV_ROW(...) ZV_DAO_ROW_DEFINE(ZVRideNWDAO, __VA_ARGS__)
ZV_RIDE_NWDAO_ROWS(ZV_ROW)
#undef ZV_ROW

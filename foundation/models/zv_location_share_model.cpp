#include "foundation/models/zv_location_share_model.h"

LocationShareModel& LocationShareModel::sharedModel() {
    static LocationShareModel model;  // made once, also under concurrent first use
    return model;
}

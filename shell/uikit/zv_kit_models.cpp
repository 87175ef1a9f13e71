/*
 * Returns a function-local static, so construction happens once even with concurrent first calls.
 */
#include "shell/uikit/zv_kit_models.h"

ZVRefreshTool& ZVRefreshTool::shareRefreshTool() {
    static ZVRefreshTool shared;
    return shared;
}

/*
 * Passes typed yuan text on to ZVMoney and returns its result.
 */
#include "rewards/wallet/zv_money_text.h"

#include "foundation/util/zv_money.h"

std::optional<std::int64_t> ZVMoneyText::fenFromYuanText(std::string_view text) {
    return ZVMoney::fenFromYuanText(text);
}

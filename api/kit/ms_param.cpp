/*
 * Skips null and discarded values, and replaces a non-object target before storing.
 */
#include "api/kit/ms_param.h"

void ms_setObject(Json& dictionary, const Json& object, const std::string& forKey) {
    if (object.is_null() || object.is_discarded()) return;
    if (!dictionary.is_object()) dictionary = Json::object();
    dictionary[forKey] = object;
}

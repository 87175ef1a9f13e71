/*
 * Builds voice errors, filling the domain with the key's localised text.
 */
#include "chat/audio/em_device_error.h"

#include "foundation/lang/ms_localizable.h"

EMDeviceError EMDeviceError::make(int code, const std::string& key) {
    return EMDeviceError{code, key, MSLocalizable::shared().localizedStringForKey(key)};
}

/*
 * Finds properties, outlets and actions by name in the maps filled by the bind methods and runs
 * the stored function. An unknown name gives false or an empty value instead of an exception, and
 * setValue() also writes a diagnostic line.
 */
#include "platform/ui/key_value.h"

#include "platform/runtime/dispatch.h"

namespace platform::ui {

bool KeyValueObject::setValue(const std::string& key, const std::any& value) {
    auto it = properties_.find(key);
    if (it == properties_.end()) {
        diagnostic("setValue: no property \"" + key + "\"");
        return false;
    }
    if (!it->second.set(value)) {
        diagnostic("setValue: value of another kind for \"" + key + "\"");
        return false;
    }
    return true;
}

std::any KeyValueObject::value(const std::string& key) const {
    auto it = properties_.find(key);
    return it == properties_.end() || !it->second.get ? std::any() : it->second.get();
}

std::vector<std::string> KeyValueObject::propertyNames() const {
    std::vector<std::string> out;
    for (auto& [k, v] : properties_) out.push_back(k);
    return out;
}

bool KeyValueObject::connectOutlet(const std::string& name, const std::shared_ptr<View>& view) {
    auto it = outlets_.find(name);
    if (it == outlets_.end()) return false;
    // A null view passes the class check in bindOutlet(), so it clears the outlet and returns
    // true.
    return it->second(view);
}

bool KeyValueObject::performAction(const std::string& name, Responder* sender) {
    auto it = actions_.find(name);
    if (it == actions_.end()) return false;
    auto action = it->second;  // the action may rebind itself
    action(sender);
    return true;
}

}  // namespace platform::ui

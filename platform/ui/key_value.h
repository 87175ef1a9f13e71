#pragma once
// Setting properties, outlets and actions by name, as screens opened from a
// class name and views built from an interface description need.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/ui_types.h"

namespace platform::ui {

class KeyValueObject {
public:
    virtual ~KeyValueObject() = default;

    // Sets a property declared with bindProperty. Numbers convert between
    // integer, floating and bool kinds as key-value setting does. False (and
    // a diagnostic line) for an unknown key or a value of the wrong kind.
    bool setValue(const std::string& key, const std::any& value);
    // The property's current value, empty for an unknown key.
    std::any value(const std::string& key) const;
    bool hasProperty(const std::string& key) const { return properties_.count(key) > 0; }
    std::vector<std::string> propertyNames() const;

    // Fills an outlet declared with bindOutlet; false when unknown or of another class.
    bool connectOutlet(const std::string& name, const std::shared_ptr<View>& view);
    bool hasOutlet(const std::string& name) const { return outlets_.count(name) > 0; }

    // Runs an action declared with bindAction ("loginClick:"); false when unknown.
    bool performAction(const std::string& name, Responder* sender);
    bool hasAction(const std::string& name) const { return actions_.count(name) > 0; }

protected:
    struct Property {
        std::function<bool(const std::any&)> set;
        std::function<std::any()> get;
    };
    void bindPropertyRaw(const std::string& key, Property p) { properties_[key] = std::move(p); }

    template <class T>
    void bindProperty(const std::string& key, T& field);
    // A property whose setter has effects.
    template <class T>
    void bindProperty(const std::string& key, std::function<void(const T&)> set, std::function<T()> get);

    template <class V>
    void bindOutlet(const std::string& name, std::shared_ptr<V>& field);
    template <class V>
    void bindOutlet(const std::string& name, std::weak_ptr<V>& field);

    void bindAction(const std::string& name, std::function<void(Responder* sender)> action) {
        actions_[name] = std::move(action);
    }

private:
    std::map<std::string, Property> properties_;
    std::map<std::string, std::function<bool(const std::shared_ptr<View>&)>> outlets_;
    std::map<std::string, std::function<void(Responder*)>> actions_;
};

namespace detail {
// Converts a value the way key-value setting does (numbers between kinds,
// const char* to text). False when it cannot.
template <class T>
bool convertAny(const std::any& v, T& out) {
    if (auto p = std::any_cast<T>(&v)) {
        out = *p;
        return true;
    }
    if constexpr (std::is_arithmetic_v<T>) {
        if (auto p = std::any_cast<int>(&v)) {
            out = static_cast<T>(*p);
            return true;
        }
        if (auto p = std::any_cast<long>(&v)) {
            out = static_cast<T>(*p);
            return true;
        }
        if (auto p = std::any_cast<long long>(&v)) {
            out = static_cast<T>(*p);
            return true;
        }
        if (auto p = std::any_cast<double>(&v)) {
            out = static_cast<T>(*p);
            return true;
        }
        if (auto p = std::any_cast<float>(&v)) {
            out = static_cast<T>(*p);
            return true;
        }
        if (auto p = std::any_cast<bool>(&v)) {
            out = static_cast<T>(*p);
            return true;
        }
        return false;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (auto p = std::any_cast<const char*>(&v)) {
            out = *p;
            return true;
        }
        return false;
    } else {
        return false;
    }
}
}  // namespace detail

template <class T>
void KeyValueObject::bindProperty(const std::string& key, T& field) {
    T* f = &field;
    bindPropertyRaw(
        key, Property{[f](const std::any& v) { return detail::convertAny(v, *f); }, [f]() { return std::any(*f); }});
}

template <class T>
void KeyValueObject::bindProperty(const std::string& key, std::function<void(const T&)> set, std::function<T()> get) {
    bindPropertyRaw(key, Property{[set](const std::any& v) {
                                      T t{};
                                      if (!detail::convertAny(v, t)) return false;
                                      set(t);
                                      return true;
                                  },
                                  [get]() { return get ? std::any(get()) : std::any(); }});
}

template <class V>
void KeyValueObject::bindOutlet(const std::string& name, std::shared_ptr<V>& field) {
    std::shared_ptr<V>* f = &field;
    outlets_[name] = [f](const std::shared_ptr<View>& v) {
        auto typed = std::dynamic_pointer_cast<V>(v);
        if (v && !typed) return false;
        *f = typed;
        return true;
    };
}

template <class V>
void KeyValueObject::bindOutlet(const std::string& name, std::weak_ptr<V>& field) {
    std::weak_ptr<V>* f = &field;
    outlets_[name] = [f](const std::shared_ptr<View>& v) {
        auto typed = std::dynamic_pointer_cast<V>(v);
        if (v && !typed) return false;
        *f = typed;
        return true;
    };
}

}  // namespace platform::ui

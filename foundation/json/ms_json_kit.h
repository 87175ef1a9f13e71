#pragma once
// Reflection JSON mapping over the object model's property descriptors.
//
// A model adopts the mapping by returning its tables from its ZELVO_CLASS
// body (see platform/runtime/object_model.h):
//
//   ZELVO_CLASS(ZvMessageItem) {
//       using C = ZvMessageItem;
//       MSJsonSerializing json;
//       json.jsonKeyPathsByPropertyKey = {{"msgId", "id"}, {"content", "msg"}};
//       json.jsonValueConverter["time"] = [](const Json& v) { return Json(platform::numberValue(v)); };
//       return {{{"msgId", &C::msgId}, {"content", &C::content}, {"time", &C::time}}, json};
//   }
//
// Writing gives compact JSON: no whitespace, booleans as 1 and 0, dates as
// whole milliseconds since 1970, numbers that are not finite as null.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/json.h"
#include "platform/runtime/object_model.h"

// The protocol's tables (key renaming, converters, ignored keys, key classes).
using MSJsonSerializing = platform::JsonMapping;
// Key (property name or the root key "msroot") -> element class.
using MSKeyClassMap = std::map<std::string, const platform::ClassInfo*>;

// A mapped value: nothing, a plain JSON value (which may be a whole tree with
// no model in it), a model object, or a list or dictionary holding models.
class MSValue {
public:
    enum class Kind { Nothing, Plain, Object, List, Dictionary };
    using Entries = std::vector<std::pair<std::string, MSValue>>;

    MSValue() = default;
    MSValue(Json plain) : kind_(Kind::Plain), json_(std::move(plain)) {}
    MSValue(platform::ObjectPtr object) : kind_(object ? Kind::Object : Kind::Nothing), object_(std::move(object)) {}
    template <class T, std::enable_if_t<std::is_base_of_v<platform::Object, T>, int> = 0>
    MSValue(std::shared_ptr<T> object) : MSValue(std::static_pointer_cast<platform::Object>(std::move(object))) {}
    template <class T, std::enable_if_t<std::is_base_of_v<platform::Object, T>, int> = 0>
    MSValue(const std::vector<std::shared_ptr<T>>& objects) : kind_(Kind::List) {
        items_.reserve(objects.size());
        for (const auto& o : objects) items_.emplace_back(std::static_pointer_cast<platform::Object>(o));
    }
    static MSValue list(std::vector<MSValue> items);
    static MSValue dictionary(Entries entries);

    Kind kind() const { return kind_; }
    bool isNothing() const { return kind_ == Kind::Nothing; }
    // Nothing, or a plain JSON null.
    bool isNull() const { return kind_ == Kind::Nothing || (kind_ == Kind::Plain && json_.is_null()); }
    bool isList() const { return kind_ == Kind::List || (kind_ == Kind::Plain && json_.is_array()); }
    bool isDictionary() const { return kind_ == Kind::Dictionary || (kind_ == Kind::Plain && json_.is_object()); }

    // The plain value; nullptr unless kind() is Plain.
    const Json* json() const { return kind_ == Kind::Plain ? &json_ : nullptr; }
    Json takeJson() { return kind_ == Kind::Plain ? std::move(json_) : Json(); }
    const platform::ObjectPtr& object() const { return object_; }
    template <class T>
    std::shared_ptr<T> as() const {
        return std::dynamic_pointer_cast<T>(object_);
    }
    // List and Dictionary kinds (models inside).
    const std::vector<MSValue>& items() const { return items_; }
    const Entries& entries() const { return entries_; }
    // The model elements of a list (plain elements are skipped).
    template <class T>
    std::vector<std::shared_ptr<T>> listOf() const {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& v : items_) {
            if (auto t = v.as<T>()) out.push_back(std::move(t));
        }
        return out;
    }
    // The value as plain JSON, models written as their mapped dictionaries
    // (as the writer writes them and the reader reads them back).
    Json toJson() const;

private:
    Kind kind_ = Kind::Nothing;
    Json json_;
    platform::ObjectPtr object_;
    std::vector<MSValue> items_;
    Entries entries_;
};

class MSJsonKit {
public:
    static constexpr const char* kRootKey = "msroot";

    // ---- writing ----
    // JSON text of the value; with a key, an object holding that one key.
    // Nothing for a missing value (no object).
    static std::optional<std::string> objToJson(const Json& obj,
                                                const std::optional<std::string>& withKey = std::nullopt);
    static std::optional<std::string> objToJson(const platform::ObjectPtr& obj,
                                                const std::optional<std::string>& withKey = std::nullopt);
    static std::optional<std::string> objToJson(const platform::Object& obj,
                                                const std::optional<std::string>& withKey = std::nullopt);
    static std::optional<std::string> objToJson(const MSValue& obj,
                                                const std::optional<std::string>& withKey = std::nullopt);
    template <class T,
              std::enable_if_t<std::is_base_of_v<platform::Object, T> && !std::is_same_v<T, platform::Object>, int> = 0>
    static std::optional<std::string> objToJson(const std::shared_ptr<T>& obj,
                                                const std::optional<std::string>& withKey = std::nullopt) {
        if (!obj) return std::nullopt;
        return objToJson(static_cast<const platform::Object&>(*obj), withKey);
    }
    template <class T, std::enable_if_t<std::is_base_of_v<platform::Object, T>, int> = 0>
    static std::optional<std::string> objToJson(const std::vector<std::shared_ptr<T>>& list,
                                                const std::optional<std::string>& withKey = std::nullopt) {
        return objToJson(MSValue(list), withKey);
    }
    // Appends the text to `out` (the recursive writer behind objToJson).
    static void objToJson(const MSValue& obj, std::string& out);
    static void objToJson(const Json& obj, std::string& out);
    static void objToJson(const platform::Object& obj, std::string& out);

    // Fragments: one text, number, date or null as JSON text.
    static std::string getStringJson(std::string_view text);
    static std::string getNumberJson(const Json& number, bool singlePrecision = false);
    static std::string getDateJson(double seconds);
    static std::string getNullJson() { return "null"; }
    // The older writer's boolean fragment: an empty text (nothing writes with it).
    static std::string getBoolJson(bool) { return std::string(); }

    // ---- reading ----
    // Parses the UTF-8 text and maps it onto the class; nothing when the text
    // is not JSON or the mapping fails.
    static MSValue jsonToObj(std::string_view text, const platform::ClassInfo& asClass);
    static MSValue jsonToObj(std::string_view text, const platform::ClassInfo& asClass,
                             const MSKeyClassMap& withKeyClass);
    // The same for a value already parsed.
    static MSValue jsonObjToObj(const Json& obj, const platform::ClassInfo& asClass);
    static MSValue jsonObjToObj(const Json& obj, const platform::ClassInfo& asClass, const MSKeyClassMap& withKeyClass);
    // The recursive converter (key: the property name or "msroot").
    static MSValue jsonObjToObj(const Json& obj, const platform::ClassInfo& asClass, const MSKeyClassMap& withKeyClass,
                                const std::string& forKey, const platform::ClassInfo& baseClass);

    // Typed forms.
    template <class T>
    static std::shared_ptr<T> jsonToObj(std::string_view text) {
        return jsonToObj(text, platform::classOf<T>()).template as<T>();
    }
    template <class T>
    static std::shared_ptr<T> jsonObjToObj(const Json& obj) {
        return jsonObjToObj(obj, platform::classOf<T>()).template as<T>();
    }
    // A top-level array of T (elements that are not objects are left out).
    template <class T>
    static std::optional<std::vector<std::shared_ptr<T>>> jsonToList(std::string_view text) {
        MSValue v = jsonToObj(text, platform::ClassInfo::array(), {{kRootKey, &platform::classOf<T>()}});
        if (!v.isList()) return std::nullopt;
        return v.listOf<T>();
    }
    // The dictionary (or array) class: the parsed value, nulls left out, or
    // nothing when the text is not JSON of that kind.
    static std::optional<Json> jsonToDictionary(std::string_view text);
    static std::optional<Json> jsonToArray(std::string_view text);

    // Accepted and ignored.
    static void setShouldLog(bool) {}
};

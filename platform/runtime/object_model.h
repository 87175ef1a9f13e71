#pragma once
// The object model of the app's model classes: shared objects whose classes
// describe their properties (name, kind, access), so that they can be made
// from a class name, set by property name and mapped to and from JSON.
//
// Declaring a class:
//
//   // header
//   class ZvMessageItem : public platform::Object {
//   public:
//       ZELVO_OBJECT(ZvMessageItem)
//       std::string msgId;
//       Json time;              // a value kept as it was set (text or number)
//       bool hasOpen = false;
//   };
//
//   // source file
//   ZELVO_CLASS(ZvMessageItem) {
//       return {{
//           {"msgId", &ZvMessageItem::msgId},
//           {"time", &ZvMessageItem::time},
//           {"hasOpen", &ZvMessageItem::hasOpen},
//       }};
//   }
//
// The property kind follows from the member's type:
//   std::string, std::optional<std::string>          Text
//   integral types (and std::optional of them)       Int
//   float, double (and std::optional of them)        Double
//   bool, std::optional<bool>                        Bool
//   platform::Date, std::optional<platform::Date>    Date
//   std::shared_ptr<M> (M a model class)             Model
//   std::vector<std::shared_ptr<M>>                  ModelList
//   Json                                             Json (any value, kept as set)
// A Json member holds whatever was set, so a text given where a number was
// expected stays text; read it with numberValue()/stringValue() below.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/json.h"

namespace platform {

// A point in time as model fields hold it.
struct Date {
    double seconds = 0;  // since 1970, fractions allowed
    bool operator==(const Date&) const = default;
};

// Dates inside dynamic values (dictionaries, preference contents) are Json
// binary values of one reserved subtype holding the seconds.
Json dateJson(double seconds);
bool isDateJson(const Json& value);
std::optional<double> dateSeconds(const Json& value);

// Reading values kept as they were set. A number (or bool) gives its value, a
// text its leading numeric part as the platform's numeric reading of a text
// does ("12.5 km" gives 12.5, "abc" gives 0); anything else gives 0.
double numberValue(const Json& value);
long long longLongValue(const Json& value);
bool boolValue(const Json& value);  // texts: "YES", "true", or a non-zero number
// A text as it is, a number as its decimal text, a bool as "1"/"0"; else "".
std::string stringValue(const Json& value);
// Whether a text holds a number in the sense above (some leading digits).
bool isNumericText(std::string_view text);

class ClassInfo;
class Object;
using ObjectPtr = std::shared_ptr<Object>;

// The root of the model classes.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    virtual const ClassInfo& objectClass() const = 0;

    // Key-value setting by property name: converts as the platform's key-value
    // setting does (numbers and numeric texts into number properties, a model
    // into a model property). False when there is no such property or the
    // value cannot go there; the property is then unchanged.
    bool setValue(std::string_view name, const Json& value);
    bool setObjectValue(std::string_view name, const ObjectPtr& value);
    // The property's value as a dynamic value (dates as dateJson, models and
    // lists of models not included: see Property); nullopt for no property.
    std::optional<Json> value(std::string_view name) const;
};

enum class PropertyKind { Text, Int, Double, Bool, Date, Model, ModelList, Json };

// One declared property. Accessors take the object by reference; the object
// must be of the declaring class.
class Property {
public:
    virtual ~Property() = default;
    const std::string& name() const { return name_; }
    PropertyKind kind() const { return kind_; }
    // Whether the value can be absent (an optional, a null pointer or Json null).
    bool canBeMissing() const { return optional_; }
    // Written with seven significant digits instead of sixteen.
    bool isSinglePrecision() const { return single_; }
    // The model class of Model and ModelList properties, else nullptr.
    virtual const ClassInfo* elementClass() const { return nullptr; }

    virtual bool isMissing(const Object& o) const = 0;
    // Scalar and Json kinds: the value (Json null when missing; dates as
    // dateJson, bools as booleans). Model kinds give null.
    virtual Json get(const Object& o) const = 0;
    // Text kind only: the held text without a copy (nullptr when missing).
    virtual const std::string* textRef(const Object&) const { return nullptr; }
    // Sets from a dynamic value as key-value setting does; false (property
    // unchanged) when the value does not fit. A null value is refused.
    virtual bool set(Object& o, const Json& value) const = 0;
    virtual bool set(Object& o, Json&& value) const { return set(o, static_cast<const Json&>(value)); }

    // Model kind.
    virtual ObjectPtr model(const Object&) const { return nullptr; }
    virtual bool setModel(Object&, const ObjectPtr&) const { return false; }
    // ModelList kind.
    virtual std::size_t count(const Object&) const { return 0; }
    virtual ObjectPtr at(const Object&, std::size_t) const { return nullptr; }
    virtual bool setList(Object&, std::vector<ObjectPtr>) const { return false; }

protected:
    Property(std::string name, PropertyKind kind, bool optional, bool single)
        : name_(std::move(name)), kind_(kind), optional_(optional), single_(single) {}

private:
    std::string name_;
    PropertyKind kind_;
    bool optional_;
    bool single_;
};

// A class's answers to the JSON mapping (the MSJsonSerializing protocol of the
// foundation kit): all members are optional tables.
struct JsonMapping {
    // property name -> JSON key; a property not named uses its own name. A
    // property named twice keeps its last key.
    std::vector<std::pair<std::string, std::string>> jsonKeyPathsByPropertyKey;
    // property name -> conversion of the JSON value read for it.
    std::map<std::string, std::function<Json(const Json&)>> jsonValueConverter;
    // property name -> JSON text written for its value (nullptr: missing).
    std::map<std::string, std::function<std::string(const Json*)>> objcValueConverter;
    // properties left out when writing.
    std::vector<std::string> toJsonIgnoreKey;
    // property name (or the root key "msroot") -> element class.
    std::map<std::string, const ClassInfo*> keyClass;
};

// A class: a model class with its properties, or one of the built-in value
// classes that the JSON mapping takes as targets.
class ClassInfo {
public:
    enum class Builtin { None, Text, Number, Dictionary, Array, Date };

    static const ClassInfo& text();
    static const ClassInfo& number();
    static const ClassInfo& dictionary();
    static const ClassInfo& array();
    static const ClassInfo& date();

    const std::string& name() const { return name_; }
    Builtin builtin() const { return builtin_; }
    bool isModel() const { return builtin_ == Builtin::None; }

    // Declared properties in declaration order.
    const std::vector<std::shared_ptr<const Property>>& properties() const { return properties_; }
    const Property* property(std::string_view name) const;
    // The class's JSON mapping; nullptr when the class does not adopt one.
    const JsonMapping* jsonMapping() const { return mapping_ ? &*mapping_ : nullptr; }
    // JSON key of a property (renamed or its own name).
    const std::string& jsonKey(const Property& p) const;
    // Whether the mapping leaves the property out when writing.
    bool isIgnoredForJson(const Property& p) const;
    // The same by position in properties() (no search).
    const std::string& jsonKeyAt(std::size_t i) const { return jsonKeys_[i]; }
    bool isIgnoredForJsonAt(std::size_t i) const { return ignored_[i]; }
    // Positions in properties() ordered by JSON key (declaration order among
    // equal keys): a reader walks them beside a parsed object's sorted keys.
    const std::vector<std::size_t>& jsonKeyOrder() const { return jsonKeyOrder_; }

    // A new instance (nullptr for built-in classes).
    ObjectPtr create() const { return factory_ ? factory_() : nullptr; }

    // For the ZELVO_CLASS macro.
    ClassInfo(std::string name, std::function<ObjectPtr()> factory,
              std::vector<std::shared_ptr<const Property>> properties, std::optional<JsonMapping> mapping);
    ClassInfo(std::string name, Builtin builtin);
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

private:
    std::string name_;
    Builtin builtin_ = Builtin::None;
    std::function<ObjectPtr()> factory_;
    std::vector<std::shared_ptr<const Property>> properties_;
    std::vector<std::pair<std::string_view, std::size_t>> byName_;  // sorted
    std::optional<JsonMapping> mapping_;
    std::vector<std::string> jsonKeys_;  // per property
    std::vector<bool> ignored_;          // per property
    std::vector<std::size_t> jsonKeyOrder_;
};

// The closed set of model classes that can be made by name: every class
// declared with ZELVO_CLASS registers itself when the program starts.
class ClassRegistry {
public:
    static ClassRegistry& shared();
    void add(const ClassInfo& cls);
    const ClassInfo* find(std::string_view name) const;
    ObjectPtr create(std::string_view name) const;
    // A new instance of the named class with the given properties set by name
    // (unknown names and unfitting values are skipped). nullptr for an
    // unregistered class.
    ObjectPtr create(std::string_view name, const Json& properties) const;

private:
    std::map<std::string, const ClassInfo*, std::less<>> classes_;
};

template <class T>
const ClassInfo& classOf() {
    return T::staticClass();
}

// ---- property declarations ------------------------------------------------

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using type = T;
};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
    using type = T;
};
template <class T>
struct IsModelVector : std::false_type {};
template <class T>
struct IsModelVector<std::vector<std::shared_ptr<T>>> : std::true_type {
    using type = T;
};

// Conversions of key-value setting for scalar kinds. False: does not fit.
bool toText(const Json& v, std::string& out);
bool toInt(const Json& v, long long& out);
bool toDouble(const Json& v, double& out);
bool toBool(const Json& v, bool& out);
bool toDate(const Json& v, double& out);

template <class V>
constexpr PropertyKind scalarKind() {
    if constexpr (std::is_same_v<V, bool>) return PropertyKind::Bool;
    else if constexpr (std::is_integral_v<V>) return PropertyKind::Int;
    else if constexpr (std::is_floating_point_v<V>) return PropertyKind::Double;
    else if constexpr (std::is_same_v<V, std::string>) return PropertyKind::Text;
    else if constexpr (std::is_same_v<V, Date>) return PropertyKind::Date;
    else static_assert(sizeof(V) == 0, "unsupported property type");
}

template <class V>
Json scalarToJson(const V& v) {
    if constexpr (std::is_same_v<V, Date>) return dateJson(v.seconds);
    else return Json(v);
}

template <class V>
bool scalarFromJson(const Json& j, V& out) {
    if constexpr (std::is_same_v<V, bool>) {
        return toBool(j, out);
    } else if constexpr (std::is_integral_v<V>) {
        long long n;
        if (!toInt(j, n)) return false;
        out = static_cast<V>(n);
        return true;
    } else if constexpr (std::is_floating_point_v<V>) {
        double d;
        if (!toDouble(j, d)) return false;
        if constexpr (std::is_same_v<V, float>) {
            // Beyond a float's range the conversion is undefined: clamped, as whole numbers are.
            constexpr double kMax = std::numeric_limits<float>::max();
            d = d > kMax ? kMax : (d < -kMax ? -kMax : d);
        }
        out = static_cast<V>(d);
        return true;
    } else if constexpr (std::is_same_v<V, std::string>) {
        return toText(j, out);
    } else {
        double s;
        if (!toDate(j, s)) return false;
        out = Date{s};
        return true;
    }
}

template <class C, class M>
class MemberProperty final : public Property {
    using Opt = IsOptional<M>;
    using V = typename std::conditional_t<Opt::value, Opt, std::type_identity<M>>::type;

public:
    MemberProperty(std::string name, M C::*member)
        : Property(std::move(name), scalarKind<V>(), Opt::value, std::is_same_v<V, float>), member_(member) {}

    bool isMissing(const Object& o) const override {
        if constexpr (Opt::value) return !(self(o).*member_).has_value();
        else return false;
    }
    Json get(const Object& o) const override {
        const M& m = self(o).*member_;
        if constexpr (Opt::value) return m ? scalarToJson(*m) : Json();
        else return scalarToJson(m);
    }
    const std::string* textRef(const Object& o) const override {
        if constexpr (std::is_same_v<V, std::string>) {
            const M& m = self(o).*member_;
            if constexpr (Opt::value) return m ? &*m : nullptr;
            else return &m;
        } else {
            return nullptr;
        }
    }
    bool set(Object& o, const Json& v) const override {
        if (v.is_null()) return false;
        V tmp{};
        if (!scalarFromJson(v, tmp)) return false;
        self(o).*member_ = std::move(tmp);
        return true;
    }
    bool set(Object& o, Json&& v) const override {
        if constexpr (std::is_same_v<V, std::string>) {
            if (v.is_string()) {
                self(o).*member_ = std::move(v.get_ref<std::string&>());
                return true;
            }
        }
        return set(o, static_cast<const Json&>(v));
    }

private:
    static C& self(Object& o) { return static_cast<C&>(o); }
    static const C& self(const Object& o) { return static_cast<const C&>(o); }
    M C::*member_;
};

template <class C>
class JsonMemberProperty final : public Property {
public:
    JsonMemberProperty(std::string name, Json C::*member)
        : Property(std::move(name), PropertyKind::Json, true, false), member_(member) {}
    bool isMissing(const Object& o) const override { return static_cast<const C&>(o).*member_ == nullptr; }
    Json get(const Object& o) const override { return static_cast<const C&>(o).*member_; }
    const std::string* textRef(const Object& o) const override {
        const Json& j = static_cast<const C&>(o).*member_;
        return j.is_string() ? &j.get_ref<const std::string&>() : nullptr;
    }
    bool set(Object& o, const Json& v) const override {
        if (v.is_null()) return false;
        static_cast<C&>(o).*member_ = v;
        return true;
    }
    bool set(Object& o, Json&& v) const override {
        if (v.is_null()) return false;
        static_cast<C&>(o).*member_ = std::move(v);
        return true;
    }

private:
    Json C::*member_;
};

template <class C, class M>
class ModelMemberProperty final : public Property {
public:
    ModelMemberProperty(std::string name, std::shared_ptr<M> C::*member)
        : Property(std::move(name), PropertyKind::Model, true, false), member_(member) {}
    const ClassInfo* elementClass() const override { return &classOf<M>(); }
    bool isMissing(const Object& o) const override { return !(static_cast<const C&>(o).*member_); }
    Json get(const Object&) const override { return Json(); }
    bool set(Object&, const Json&) const override { return false; }
    ObjectPtr model(const Object& o) const override { return static_cast<const C&>(o).*member_; }
    bool setModel(Object& o, const ObjectPtr& m) const override {
        auto typed = std::dynamic_pointer_cast<M>(m);
        if (m && !typed) return false;
        static_cast<C&>(o).*member_ = std::move(typed);
        return true;
    }

private:
    std::shared_ptr<M> C::*member_;
};

template <class C, class M>
class ModelListMemberProperty final : public Property {
public:
    ModelListMemberProperty(std::string name, std::vector<std::shared_ptr<M>> C::*member)
        : Property(std::move(name), PropertyKind::ModelList, false, false), member_(member) {}
    const ClassInfo* elementClass() const override { return &classOf<M>(); }
    bool isMissing(const Object&) const override { return false; }
    Json get(const Object&) const override { return Json(); }
    bool set(Object&, const Json&) const override { return false; }
    std::size_t count(const Object& o) const override { return (static_cast<const C&>(o).*member_).size(); }
    ObjectPtr at(const Object& o, std::size_t i) const override {
        const auto& list = static_cast<const C&>(o).*member_;
        return i < list.size() ? list[i] : nullptr;
    }
    bool setList(Object& o, std::vector<ObjectPtr> items) const override {
        std::vector<std::shared_ptr<M>> typed;
        typed.reserve(items.size());
        for (auto& item : items) {
            auto t = std::dynamic_pointer_cast<M>(item);
            if (!t) return false;
            typed.push_back(std::move(t));
        }
        static_cast<C&>(o).*member_ = std::move(typed);
        return true;
    }

private:
    std::vector<std::shared_ptr<M>> C::*member_;
};

}  // namespace detail

// One line of a class's property table: {"name", &Class::member}.
template <class C>
struct PropertyDecl {
    template <class M>
    PropertyDecl(const char* name, M C::*member) {
        if constexpr (std::is_same_v<M, Json>) {
            property = std::make_shared<detail::JsonMemberProperty<C>>(name, member);
        } else if constexpr (detail::IsSharedPtr<M>::value) {
            property =
                std::make_shared<detail::ModelMemberProperty<C, typename detail::IsSharedPtr<M>::type>>(name, member);
        } else if constexpr (detail::IsModelVector<M>::value) {
            property = std::make_shared<detail::ModelListMemberProperty<C, typename detail::IsModelVector<M>::type>>(
                name, member);
        } else {
            property = std::make_shared<detail::MemberProperty<C, M>>(name, member);
        }
    }
    std::shared_ptr<Property> property;
};

// What a ZELVO_CLASS body returns: the property table and, for a class that
// adopts the JSON mapping, its tables.
template <class C>
struct ClassSpec {
    ClassSpec(std::vector<PropertyDecl<C>> props, std::optional<JsonMapping> json = std::nullopt)
        : properties(std::move(props)), mapping(std::move(json)) {}
    std::vector<PropertyDecl<C>> properties;
    std::optional<JsonMapping> mapping;
};

namespace detail {
template <class C>
ClassInfo makeClassInfo(const char* name, ClassSpec<C> spec) {
    std::vector<std::shared_ptr<const Property>> props;
    props.reserve(spec.properties.size());
    for (auto& d : spec.properties) props.push_back(std::move(d.property));
    return ClassInfo(
        name, [] { return std::static_pointer_cast<Object>(std::make_shared<C>()); }, std::move(props),
        std::move(spec.mapping));
}

struct ClassRegistrar {
    explicit ClassRegistrar(const ClassInfo& cls) { ClassRegistry::shared().add(cls); }
};
}  // namespace detail

}  // namespace platform

// Inside the class body.
#define ZELVO_OBJECT(T)                                \
    static const ::platform::ClassInfo& staticClass(); \
    const ::platform::ClassInfo& objectClass() const override { return staticClass(); }

// In the class's source file, followed by a body returning its ClassSpec.
#define ZELVO_CLASS(T)                                                                                            \
    static ::platform::ClassSpec<T> zelvoClassSpec_##T();                                                         \
    const ::platform::ClassInfo& T::staticClass() {                                                               \
        static const ::platform::ClassInfo info = ::platform::detail::makeClassInfo<T>(#T, zelvoClassSpec_##T()); \
        return info;                                                                                              \
    }                                                                                                             \
    static const ::platform::detail::ClassRegistrar zelvoClassRegistrar_##T(T::staticClass());                    \
    static ::platform::ClassSpec<T> zelvoClassSpec_##T()

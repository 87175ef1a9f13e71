/*
 * Maps JSON onto model objects and back by walking the property descriptors of a class. For
 * reading, the text is parsed, then Reader::convert chooses by class and value shape, toModel
 * creates an object, and setProperty fills a field, going back to convert for nested values.
 * Writing goes from writeValue, writeObject or writeJson down to the append helpers, which all add
 * to one string passed by reference. A value that does not fit throws from any depth, and the
 * entry points turn that into a Nothing value, so a caller gets no half-filled object. The reading
 * walks recurse, so depth must be checked before they start.
 */
#include "foundation/json/ms_json_kit.h"
#include "platform/runtime/json_depth.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>

using platform::ClassInfo;
using platform::Object;
using platform::ObjectPtr;
using platform::Property;
using platform::PropertyKind;

namespace {

// ---- writing ---------------------------------------------------------------

void appendString(std::string& out, std::string_view s) {
    static const char* const kHex = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the pending run of plain characters
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The unsigned cast matters: bytes of multi-byte UTF-8 are 0x80 and up, and as signed
        // chars they would be negative and count as control characters. Here they pass through
        // unchanged.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Copies the plain characters before the escape in one go and starts the next run after
        // it. For a"b the quote at index 1 flushes a, sets run to 2 and adds the escaped quote;
        // the append after the loop adds b.
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                // Only bytes below 0x20 get here, so the first two hex digits are zero: 0x1f ends
                // as 1f after the prefix.
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void appendInteger(std::string& out, long long v) {
    // The longest long long takes 20 characters with its sign, so to_chars cannot run out of room
    // and its error code needs no check. It writes no terminating zero, hence the append up to
    // r.ptr.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendUnsigned(std::string& out, unsigned long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// A value the reader cannot parse is never written: NaN and infinities
// become null.
void appendDouble(std::string& out, double d, bool single) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // The texts of "%0.7g" and "%0.16g", without printf's locale and parsing.
    char buf[40];
    // A single-precision value gets 7 digits because more would show the float's rounding: 0.1f is
    // 0.1 with 7 digits but 0.1000000014901161 with 16. The general format drops trailing zeros,
    // so 5.0 is written as 5 and reads back as an integer.
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<double>(static_cast<float>(d)),
                                          std::chars_format::general, 7)
                          : std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 16);
    out.append(buf, r.ptr);
}

void appendNumber(std::string& out, const Json& v, bool single) {
    // Signed and unsigned integers are written from their own type, so a value above the signed
    // range keeps its digits. A null or any other non-number ends as null.
    switch (v.type()) {
        case Json::value_t::number_integer: appendInteger(out, v.get<long long>()); break;
        case Json::value_t::number_unsigned: appendUnsigned(out, v.get<unsigned long long>()); break;
        case Json::value_t::number_float: appendDouble(out, v.get<double>(), single); break;
        case Json::value_t::boolean: out += v.get<bool>() ? '1' : '0'; break;
        default: out += "null"; break;
    }
}

void appendDate(std::string& out, double seconds) {
    // Truncation goes toward zero: 1.2345 seconds becomes 1234 and -0.0015 becomes -1.
    double ms = std::trunc(seconds * 1000);
    // The bound lies just under the largest long long, about 9.223e18, because casting a double
    // outside the range is undefined. NaN compares false with any bound, so isfinite has to catch
    // it.
    if (!std::isfinite(ms) || std::fabs(ms) > 9.2e18) {
        out += "null";
        return;
    }
    appendInteger(out, static_cast<long long>(ms));
}

// Declared ahead because writeProperty and writeObject call each other for nested models.
void writeObject(const Object& obj, std::string& out);

// Containers deeper than the app reads are written as null: the writer
// recurses, and a value that deep could only have come from outside.
void writeJson(const Json& v, std::string& out, int depth = 0) {
    // The outermost container has depth 0, so kMaxJsonDepth levels are written and the next one
    // becomes null. Scalars at the limit are still written. The count covers one Json tree: a Json
    // property of a model starts again at 0.
    if (v.is_structured() && depth >= platform::kMaxJsonDepth) {
        out += "null";
        return;
    }
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: out += "null"; break;
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                appendString(out, it.key());
                out += ':';
                writeJson(it.value(), out, depth + 1);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ',';
                first = false;
                writeJson(e, out, depth + 1);
            }
            out += ']';
            break;
        }
        case Json::value_t::string: appendString(out, v.get_ref<const std::string&>()); break;
        case Json::value_t::binary:
            // Dates sit in a Json tree as binary values that dateSeconds recognises. Binary data
            // it does not recognise has no JSON form and becomes null.
            if (auto s = platform::dateSeconds(v)) appendDate(out, *s);
            else out += "null";
            break;
        default: appendNumber(out, v, false); break;
    }
}

// Gives a pointer into the class's own table, not a copy, or nullptr when the class has no mapping
// or no converter under that property name.
const std::function<std::string(const Json*)>* objcConverter(const ClassInfo& cls, const std::string& name) {
    const platform::JsonMapping* m = cls.jsonMapping();
    if (!m || m->objcValueConverter.empty()) return nullptr;
    auto it = m->objcValueConverter.find(name);
    return it == m->objcValueConverter.end() ? nullptr : &it->second;
}

void writeProperty(const Object& obj, const Property& p, const ClassInfo& cls, std::string& out) {
    // The converter's text goes into the output as it is, with no quoting or escaping, so it must
    // return a complete JSON value. It is called with nullptr for a missing property of any kind.
    if (const auto* conv = objcConverter(cls, p.name())) {
        bool scalar = p.kind() != PropertyKind::Model && p.kind() != PropertyKind::ModelList;
        if (p.isMissing(obj)) {
            out += (*conv)(nullptr);
            return;
        }
        if (scalar) {
            Json v = p.get(obj);
            // A Json property counts as scalar above but may hold a container. Containers, models
            // and model lists skip the converter and are written by kind below.
            if (!v.is_object() && !v.is_array()) {
                out += (*conv)(&v);
                return;
            }
        }
    }
    switch (p.kind()) {
        case PropertyKind::Text:
            if (const std::string* s = p.textRef(obj)) appendString(out, *s);
            else out += "null";
            break;
        case PropertyKind::Int:
        case PropertyKind::Double:
        case PropertyKind::Bool: appendNumber(out, p.get(obj), p.isSinglePrecision()); break;
        case PropertyKind::Date: {
            auto s = platform::dateSeconds(p.get(obj));
            if (s) appendDate(out, *s);
            else out += "null";
            break;
        }
        case PropertyKind::Json:
            // When textRef gives a string it is written directly, without building a Json value
            // first.
            if (const std::string* s = p.textRef(obj)) appendString(out, *s);
            else writeJson(p.get(obj), out);
            break;
        case PropertyKind::Model: {
            ObjectPtr m = p.model(obj);
            if (m) writeObject(*m, out);
            else out += "null";
            break;
        }
        // The result is an array even for an empty list. A null element is written as null and
        // keeps its place, though reading the text back leaves it out.
        case PropertyKind::ModelList: {
            out += '[';
            std::size_t n = p.count(obj);
            for (std::size_t i = 0; i < n; ++i) {
                if (i) out += ',';
                ObjectPtr m = p.at(obj, i);
                if (m) writeObject(*m, out);
                else out += "null";
            }
            out += ']';
            break;
        }
    }
}

void writeObject(const Object& obj, std::string& out) {
    const ClassInfo& cls = obj.objectClass();
    const auto& props = cls.properties();
    out += '{';
    bool first = true;
    // The index i ties together the property, its ignored flag and its JSON key, so the three must
    // stay in the same order. The comma hangs on first rather than on i, because the property at
    // index 0 may be ignored. A null model keeps its key with the value null.
    for (std::size_t i = 0; i < props.size(); ++i) {
        if (cls.isIgnoredForJsonAt(i)) continue;
        if (!first) out += ',';
        first = false;
        appendString(out, cls.jsonKeyAt(i));
        out += ':';
        writeProperty(obj, *props[i], cls, out);
    }
    out += '}';
}

void writeValue(const MSValue& v, std::string& out) {
    switch (v.kind()) {
        case MSValue::Kind::Nothing: out += "null"; break;
        // The dereferences here and for Object rest on kind: json() is set for Plain, and the
        // MSValue constructor picks Object only for a pointer that is not null.
        case MSValue::Kind::Plain: writeJson(*v.json(), out); break;
        case MSValue::Kind::Object: writeObject(*v.object(), out); break;
        case MSValue::Kind::List: {
            out += '[';
            bool first = true;
            for (const auto& e : v.items()) {
                if (!first) out += ',';
                first = false;
                writeValue(e, out);
            }
            out += ']';
            break;
        }
        case MSValue::Kind::Dictionary: {
            out += '{';
            bool first = true;
            for (const auto& [key, e] : v.entries()) {
                if (!first) out += ',';
                first = false;
                appendString(out, key);
                out += ':';
                writeValue(e, out);
            }
            out += '}';
            break;
        }
    }
}

// Runs the given writer, inside an object if there is a key: key a around the text 1 gives
// {"a":1}. The result always holds text, so a caller that wants nothing for a missing value must
// return before calling this.
template <class Write>
std::optional<std::string> wrapped(const std::optional<std::string>& key, Write write) {
    std::string out;
    if (key) {
        out += '{';
        appendString(out, *key);
        out += ':';
    }
    write(out);
    if (key) out += '}';
    return out;
}

// ---- reading ---------------------------------------------------------------

// What the platform's key-value setting would raise on: the whole mapping
// then gives nothing.
struct Unfit : std::exception {};

void dropNullsInPlace(Json& v) {
    if (v.is_object()) {
        // erase already returns the next element, so the iterator steps on only when nothing was
        // removed. Containers emptied this way stay: {"a":[null]} becomes {"a":[]}.
        for (auto it = v.begin(); it != v.end();) {
            if (it->is_null()) {
                it = v.erase(it);
            } else {
                dropNullsInPlace(*it);
                ++it;
            }
        }
    } else if (v.is_array()) {
        auto& arr = v.get_ref<Json::array_t&>();
        // Removing nulls shifts later elements down, so [1,null,2] becomes [1,2] and positions no
        // longer match the source.
        std::erase_if(arr, [](const Json& e) { return e.is_null(); });
        for (auto& e : arr) dropNullsInPlace(e);
    }
}

Json withoutNulls(const Json& v) {
    Json copy = v;
    dropNullsInPlace(copy);
    return copy;
}

// Built-in classes give no mapping. When convert passes such a class down as base, the key classes
// already in force therefore stay in force.
const platform::JsonMapping* mappingOf(const ClassInfo& cls) { return cls.isModel() ? cls.jsonMapping() : nullptr; }

const std::function<Json(const Json&)>* jsonConverter(const ClassInfo& owner, const std::string& key) {
    const platform::JsonMapping* m = mappingOf(owner);
    if (!m || m->jsonValueConverter.empty()) return nullptr;
    auto it = m->jsonValueConverter.find(key);
    return it == m->jsonValueConverter.end() ? nullptr : &it->second;
}

// nullptr stands for no map, an empty map or no such key; callers then fall back to another class.
const ClassInfo* entryOf(const MSKeyClassMap* m, const std::string& key) {
    if (!m || m->empty()) return nullptr;
    auto it = m->find(key);
    return it == m->end() ? nullptr : it->second;
}

// One recursion of convert, toModel and setProperty. The map m is borrowed and must outlive the
// call. In convert, cls is the class to produce, while base is the one whose key classes and
// converters apply to key.
struct Reader {
    bool mayMove = false;  // the input is our own parsed document

    MSValue convert(const Json& v, const ClassInfo& cls, const MSKeyClassMap* m, const std::string& key,
                    const ClassInfo& base);
    MSValue toModel(const Json& v, const ClassInfo& cls, const MSKeyClassMap* m);
    void setProperty(Object& obj, const Property& p, const ClassInfo& cls, const Json& v, const MSKeyClassMap* m);
};

// Milliseconds to seconds, the reverse of appendDate: 1500 becomes 1.5. A container or binary
// value throws, which gives up the whole mapping and not just this field.
Json dateFrom(const Json& v) {
    if (v.is_object() || v.is_array() || v.is_binary()) throw Unfit();
    return platform::dateJson(platform::numberValue(v) / 1000.0);
}

MSValue Reader::convert(const Json& v, const ClassInfo& cls, const MSKeyClassMap* m, const std::string& key,
                        const ClassInfo& base) {
    // A non-empty key-class table of the base class replaces the caller's map entirely; the two
    // are not merged.
    if (const platform::JsonMapping* bm = mappingOf(base); bm && !bm->keyClass.empty()) m = &bm->keyClass;
    // A plain null rather than Nothing. The loops below test isNull and drop both.
    if (v.is_null()) return MSValue(Json());

    const ClassInfo::Builtin kind = cls.builtin();
    if (kind == ClassInfo::Builtin::Dictionary && v.is_object()) {
        const ClassInfo* valueClass = entryOf(m, key);
        // Without any key classes no model can turn up inside, so the tree is copied as it is,
        // less its nulls.
        if (!valueClass && (!m || m->empty())) return MSValue(withoutNulls(v));
        // There are key classes, but none for this key. The walk goes on with the same class,
        // since an entry further down may still name one.
        if (!valueClass) valueClass = &cls;
        MSValue::Entries entries;
        bool plain = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            // The later line wins: a class named for the entry's own key comes before the array
            // class, and that before the common value class.
            const ClassInfo* c = valueClass;
            if (it->is_array()) c = &ClassInfo::array();
            if (const ClassInfo* named = entryOf(m, it.key())) c = named;
            // The outer key is passed on, not the entry's own. With msroot mapped to a model
            // class, an array inside the root dictionary therefore also has its objects mapped to
            // that class.
            MSValue e = convert(*it, *c, m, key, *c);
            if (e.isNull()) continue;
            plain = plain && e.kind() == MSValue::Kind::Plain;
            entries.emplace_back(it.key(), std::move(e));
        }
        // If no model came out, the entries fold into a single Json object and the kind is Plain,
        // also when there are no entries. The Dictionary kind thus tells that something inside is
        // not plain.
        if (plain) {
            Json out = Json::object();
            for (auto& [k, e] : entries) out[k] = e.takeJson();
            return MSValue(std::move(out));
        }
        return MSValue::dictionary(std::move(entries));
    }
    if (kind == ClassInfo::Builtin::Array && v.is_array()) {
        const ClassInfo* elementClass = entryOf(m, key);
        if (!elementClass && (!m || m->empty())) return MSValue(withoutNulls(v));
        if (!elementClass) elementClass = &cls;
        std::vector<MSValue> items;
        items.reserve(v.size());
        bool plain = true;
        for (const auto& e : v) {
            // A nested array is walked as an array under the same key, so the element class
            // reaches its innermost objects: [[{}]] gives a list holding a list with one model.
            const ClassInfo& c = e.is_array() ? ClassInfo::array() : *elementClass;
            MSValue r = convert(e, c, m, key, c);
            // Also drops the Nothing that toModel gives when no object can be created, so the
            // result may be shorter than the input.
            if (r.isNull()) continue;
            plain = plain && r.kind() == MSValue::Kind::Plain;
            items.push_back(std::move(r));
        }
        if (plain) {
            Json out = Json::array();
            for (auto& e : items) out.push_back(e.takeJson());
            return MSValue(std::move(out));
        }
        return MSValue::list(std::move(items));
    }
    if (kind == ClassInfo::Builtin::Date) {
        if (const auto* conv = jsonConverter(base, key)) return MSValue((*conv)(v));
        return MSValue(dateFrom(v));
    }
    if (kind == ClassInfo::Builtin::None) {
        if (v.is_object()) return toModel(v, cls, m);
        if (v.is_string()) {
            // A model may arrive as a string holding the JSON text of an object. Text that parses
            // to anything else falls through and stays a plain string.
            Json parsed = platform::parseJson(v.get_ref<const std::string&>());
            if (parsed.is_object()) {
                // The parsed value is local to this block, so its contents may be moved out even
                // when the outer input may not be touched.
                Reader inner{true};
                return inner.toModel(parsed, cls, m);
            }
        }
        return MSValue(v);
    }
    // Reached by the other built-in classes, and by a dictionary or array class given a value of
    // another shape, such as a number. The value passes unchanged unless the base class has a
    // converter for the key.
    if (const auto* conv = jsonConverter(base, key)) return MSValue((*conv)(v));
    return MSValue(v);
}

MSValue Reader::toModel(const Json& v, const ClassInfo& cls, const MSKeyClassMap* m) {
    ObjectPtr obj = cls.create();
    if (!obj) return MSValue();
    const auto& props = cls.properties();
    // get_ref throws if v is not an object; both calls in convert test that first.
    const auto& dict = v.get_ref<const Json::object_t&>();
    // Both sides are sorted by key: one walk instead of a search per property.
    auto it = dict.begin();
    // jsonKeyOrder gives property indexes in JSON key order. With properties b and c against the
    // keys a, c, d, looking for b skips a and stops at c without a match, then c matches. This
    // needs both sides sorted by the same string comparison. Keys without a property are passed
    // over.
    for (std::size_t i : cls.jsonKeyOrder()) {
        const std::string& key = cls.jsonKeyAt(i);
        while (it != dict.end() && it->first < key) ++it;
        if (it == dict.end()) break;
        // A null counts like an absent key: the property keeps the value it had after create.
        if (it->first != key || it->second.is_null()) continue;
        setProperty(*obj, *props[i], cls, it->second, m);
    }
    return MSValue(std::move(obj));
}

void Reader::setProperty(Object& obj, const Property& p, const ClassInfo& cls, const Json& v, const MSKeyClassMap* m) {
    if (const platform::JsonMapping* cm = mappingOf(cls); cm && !cm->keyClass.empty()) m = &cm->keyClass;
    const std::string& name = p.name();
    switch (p.kind()) {
        case PropertyKind::Model: {
            MSValue r = convert(v, *p.elementClass(), m, name, cls);
            if (r.kind() == MSValue::Kind::Object) p.setModel(obj, r.object());
            return;  // a value that is no object cannot go into a model field
        }
        case PropertyKind::ModelList: {
            // Anything but an array leaves the list as it was; an empty array replaces it with an
            // empty list.
            if (!v.is_array()) return;
            std::vector<ObjectPtr> items;
            items.reserve(v.size());
            for (const auto& e : v) {
                MSValue r = convert(e, *p.elementClass(), m, name, cls);
                // Elements that do not become objects are left out, so the list can be shorter
                // than the array.
                if (r.kind() == MSValue::Kind::Object) items.push_back(r.object());
            }
            p.setList(obj, std::move(items));
            return;
        }
        case PropertyKind::Date: {
            Json d = [&] {
                // The converter gets the raw value, before any division by 1000, and its result is
                // stored as it is. A null from it leaves the field alone.
                if (const auto* conv = jsonConverter(cls, name)) return (*conv)(v);
                return dateFrom(v);
            }();
            if (!d.is_null()) p.set(obj, d);
            return;
        }
        case PropertyKind::Json: {
            if (v.is_object() || v.is_array()) {
                // Containers go through convert so that nulls are dropped and key classes apply
                // inside a Json field too.
                const ClassInfo& c = v.is_object() ? ClassInfo::dictionary() : ClassInfo::array();
                MSValue r = convert(v, c, m, name, cls);
                if (r.kind() == MSValue::Kind::Plain) p.set(obj, r.takeJson());
                else if (!r.isNull()) p.set(obj, r.toJson());
                return;
            }
            break;
        }
        default: break;
    }
    // Text, numbers, bools and scalar Json values.
    if (const auto* conv = jsonConverter(cls, name)) {
        Json c = (*conv)(v);
        if (c.is_null()) return;
        // A refused value is passed over for a text field, but for other kinds it ends the whole
        // mapping.
        if (!p.set(obj, std::move(c)) && p.kind() != PropertyKind::Text) throw Unfit();
        return;
    }
    // The const_cast is allowed only because mayMove is set for documents this code parsed itself
    // into non-const values. Moving spares a copy of long strings. A caller's own Json takes the
    // other branch and stays unchanged.
    bool ok = mayMove ? p.set(obj, std::move(const_cast<Json&>(v))) : p.set(obj, v);
    // A container into a number field is what key-value setting refuses.
    if (!ok && p.kind() != PropertyKind::Text) throw Unfit();
}

MSValue convertRoot(const Json& v, const ClassInfo& cls, const MSKeyClassMap* m, bool mayMove) {
    // A value built by the caller has not passed the parser's depth limit, so it is measured
    // before convert recurses into it.
    if (!mayMove && !platform::jsonWithinDepth(v)) return MSValue();  // parsed here: already checked
    try {
        Reader r{mayMove};
        // At the root the class is its own base, so its key classes and any converter under msroot
        // apply.
        return r.convert(v, cls, m, MSJsonKit::kRootKey, cls);
    } catch (const std::exception&) { return MSValue(); }
}

std::optional<Json> parseContainer(std::string_view text) {
    // Deeper input than the app reads is malformed: every walk below recurses.
    Json parsed = platform::parseJson(text);
    // A bare scalar such as 5 is valid JSON but is refused here, as the callers want an object or
    // an array.
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) return std::nullopt;
    return parsed;
}

}  // namespace

// ---- MSValue ---------------------------------------------------------------

MSValue MSValue::list(std::vector<MSValue> items) {
    MSValue v;
    v.kind_ = Kind::List;
    v.items_ = std::move(items);
    return v;
}

MSValue MSValue::dictionary(Entries entries) {
    MSValue v;
    v.kind_ = Kind::Dictionary;
    v.entries_ = std::move(entries);
    return v;
}

Json MSValue::toJson() const {
    switch (kind_) {
        case Kind::Nothing: return Json();
        case Kind::Plain: return json_;
        case Kind::Object: {
            std::string text;
            // Writing and parsing again applies the renamed keys, ignored keys and converters, and
            // turns dates into millisecond numbers.
            writeObject(*object_, text);
            return platform::parseJson(text);
        }
        case Kind::List: {
            Json out = Json::array();
            for (const auto& e : items_) out.push_back(e.toJson());
            return out;
        }
        case Kind::Dictionary: {
            Json out = Json::object();
            for (const auto& [k, e] : entries_) out[k] = e.toJson();
            return out;
        }
    }
    return Json();
}

// ---- MSJsonKit -------------------------------------------------------------

std::optional<std::string> MSJsonKit::objToJson(const Json& obj, const std::optional<std::string>& withKey) {
    // A null Json still gives the text null. The overloads for object pointers and MSValue give no
    // text when there is no object or value, even with a key.
    return wrapped(withKey, [&](std::string& out) { writeJson(obj, out); });
}

std::optional<std::string> MSJsonKit::objToJson(const ObjectPtr& obj, const std::optional<std::string>& withKey) {
    if (!obj) return std::nullopt;
    return objToJson(*obj, withKey);
}

std::optional<std::string> MSJsonKit::objToJson(const Object& obj, const std::optional<std::string>& withKey) {
    return wrapped(withKey, [&](std::string& out) { writeObject(obj, out); });
}

std::optional<std::string> MSJsonKit::objToJson(const MSValue& obj, const std::optional<std::string>& withKey) {
    if (obj.isNothing()) return std::nullopt;
    return wrapped(withKey, [&](std::string& out) { writeValue(obj, out); });
}

// These three append to out without clearing it and add no key. A Nothing value is written as null
// here, where the overload returning an optional gives nothing.
void MSJsonKit::objToJson(const MSValue& obj, std::string& out) { writeValue(obj, out); }
void MSJsonKit::objToJson(const Json& obj, std::string& out) { writeJson(obj, out); }
void MSJsonKit::objToJson(const Object& obj, std::string& out) { writeObject(obj, out); }

std::string MSJsonKit::getStringJson(std::string_view text) {
    std::string out;
    appendString(out, text);
    return out;
}

std::string MSJsonKit::getNumberJson(const Json& number, bool singlePrecision) {
    std::string out;
    appendNumber(out, number, singlePrecision);
    return out;
}

std::string MSJsonKit::getDateJson(double seconds) {
    std::string out;
    appendDate(out, seconds);
    return out;
}

MSValue MSJsonKit::jsonToObj(std::string_view text, const ClassInfo& asClass) {
    return jsonToObj(text, asClass, MSKeyClassMap());
}

MSValue MSJsonKit::jsonToObj(std::string_view text, const ClassInfo& asClass, const MSKeyClassMap& withKeyClass) {
    std::optional<Json> parsed = parseContainer(text);
    if (!parsed) return MSValue();
    // The flag is true because parsed belongs to this call and nobody reads it afterwards.
    return convertRoot(*parsed, asClass, &withKeyClass, true);
}

MSValue MSJsonKit::jsonObjToObj(const Json& obj, const ClassInfo& asClass) {
    return jsonObjToObj(obj, asClass, MSKeyClassMap());
}

MSValue MSJsonKit::jsonObjToObj(const Json& obj, const ClassInfo& asClass, const MSKeyClassMap& withKeyClass) {
    // Without this test a null would come back as a plain JSON null. For a model class the answer
    // is Nothing; for built-in classes the plain null stays.
    if (obj.is_null() && asClass.isModel()) return MSValue();
    return convertRoot(obj, asClass, &withKeyClass, false);
}

// Lets the caller choose the key and the base class: with forKey time and a date class, the base's
// converter for time is used if it has one. The input is the caller's, so the Reader keeps mayMove
// false.
MSValue MSJsonKit::jsonObjToObj(const Json& obj, const ClassInfo& asClass, const MSKeyClassMap& withKeyClass,
                                const std::string& forKey, const ClassInfo& baseClass) {
    if (!platform::jsonWithinDepth(obj)) return MSValue();
    try {
        Reader r;
        return r.convert(obj, asClass, &withKeyClass, forKey, baseClass);
    } catch (const std::exception&) { return MSValue(); }
}

std::optional<Json> MSJsonKit::jsonToDictionary(std::string_view text) {
    std::optional<Json> parsed = parseContainer(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    // The document is local, so nulls are removed in place without the copy withoutNulls makes:
    // {"a":null,"b":1} comes back as {"b":1}.
    dropNullsInPlace(*parsed);
    return parsed;
}

std::optional<Json> MSJsonKit::jsonToArray(std::string_view text) {
    std::optional<Json> parsed = parseContainer(text);
    // The text of an object gives nothing here; it is not wrapped into a one-element array.
    if (!parsed || !parsed->is_array()) return std::nullopt;
    dropNullsInPlace(*parsed);
    return parsed;
}

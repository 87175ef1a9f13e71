#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

// Makes registered screen classes from their names, as screens opened from
// a localised class name need. Properties are then set by name.
class ScreenFactory {
public:
    using Maker = std::function<std::shared_ptr<ViewController>()>;
    static void registerClass(const std::string& name, Maker maker);
    template <class T>
    static void registerClass(const std::string& name) {
        registerClass(name, [] { return std::static_pointer_cast<ViewController>(std::make_shared<T>()); });
    }
    static bool isRegistered(const std::string& name);
    static std::vector<std::string> registeredNames();
    // nullptr (and a diagnostic) for an unknown name. The screen's className() is the name.
    static std::shared_ptr<ViewController> create(const std::string& name);
    // Creates and sets properties by name; unknown keys are reported and skipped.
    static std::shared_ptr<ViewController> create(const std::string& name,
                                                  const std::vector<std::pair<std::string, std::any>>& properties);
    static void unregisterClass(const std::string& name);
};

// Builds the views an interface description holds, for one owner (a screen
// or a view such as a cell): named outlets are set on the owner, control
// events and taps are wired to the owner's named actions.
class NibBuilder {
public:
    explicit NibBuilder(KeyValueObject& owner) : owner_(owner) {}

    // Adds a view to `parent` (nullptr: it becomes the root) and, when
    // `outlet` is not empty, connects it to the owner's outlet of that name.
    template <class T, class... Args>
    std::shared_ptr<T> add(View* parent, const std::string& outlet, const Rect& frame, Args&&... args) {
        auto v = std::make_shared<T>(std::forward<Args>(args)...);
        v->setFrame(frame);
        place(v, parent, outlet);
        return v;
    }
    void place(const std::shared_ptr<View>& v, View* parent, const std::string& outlet);
    // Connects an existing view to an outlet.
    void outlet(const std::string& name, const std::shared_ptr<View>& v);
    // control events -> owner action ("loginClick:").
    void action(Control& control, unsigned events, const std::string& actionName);
    // A tap on a view -> owner action.
    void tapAction(View& view, const std::string& actionName);

    const std::shared_ptr<View>& root() const { return root_; }
    const std::vector<std::shared_ptr<View>>& built() const { return built_; }
    // Outlets or actions the owner lacked (a mismatch between description and class).
    const std::vector<std::string>& missing() const { return missing_; }

private:
    KeyValueObject& owner_;
    std::shared_ptr<View> root_;
    std::vector<std::shared_ptr<View>> built_;
    std::vector<std::string> missing_;
};

// Interface descriptions by name: a build function per screen or cell class.
class Nib {
public:
    using Build = std::function<void(NibBuilder&)>;
    static void registerNib(const std::string& name, Build build);
    static bool exists(const std::string& name);
    // Builds for the owner and calls awakeFromNib on every built view;
    // nullptr when the name is unknown or the build made no root.
    static std::shared_ptr<View> instantiate(const std::string& name, KeyValueObject& owner);
    // For views that own their own description (cells): the root view is the
    // owner itself, built views go into it.
    static bool loadInto(const std::string& name, View& owner);
    static void unregisterNib(const std::string& name);
};

}  // namespace platform::ui

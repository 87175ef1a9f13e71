/*
 * Keeps two name tables, one of screen makers and one of interface build functions, and creates
 * objects from them. A build function receives a NibBuilder, which assembles the view tree,
 * connects outlets and actions to the owner and collects the names the owner lacks. Those are
 * reported after the build, and the views are woken only then. The tables have no lock of their
 * own.
 */
#include "platform/ui/screen_factory.h"

#include <mutex>

#include "platform/runtime/dispatch.h"
#include "platform/ui/gesture.h"

namespace platform::ui {

namespace {
// A local static is made on first call, so registering from another file's static initialiser
// works in any initialisation order.
std::map<std::string, ScreenFactory::Maker>& makers() {
    static std::map<std::string, ScreenFactory::Maker> m;
    return m;
}
std::map<std::string, Nib::Build>& nibs() {
    static std::map<std::string, Nib::Build> m;
    return m;
}
}  // namespace

// Registering a name again replaces its maker.
void ScreenFactory::registerClass(const std::string& name, Maker maker) { makers()[name] = std::move(maker); }
bool ScreenFactory::isRegistered(const std::string& name) { return makers().count(name) > 0; }
void ScreenFactory::unregisterClass(const std::string& name) { makers().erase(name); }

std::vector<std::string> ScreenFactory::registeredNames() {
    std::vector<std::string> out;
    for (auto& [k, v] : makers()) out.push_back(k);
    return out;
}

std::shared_ptr<ViewController> ScreenFactory::create(const std::string& name) {
    auto it = makers().find(name);
    if (it == makers().end()) {
        diagnostic("no screen class named \"" + name + "\"");
        return nullptr;
    }
    auto vc = it->second();
    if (vc) vc->setClassName(name);
    return vc;
}

std::shared_ptr<ViewController> ScreenFactory::create(const std::string& name,
                                                      const std::vector<std::pair<std::string, std::any>>& props) {
    auto vc = create(name);
    if (!vc) return nullptr;
    // Applied in list order, after the class name is set.
    for (auto& [k, v] : props) vc->setValue(k, v);
    return vc;
}

// ---- builder ----

void NibBuilder::place(const std::shared_ptr<View>& v, View* parent, const std::string& name) {
    // The first view without a parent becomes the root; later ones without a parent are added to
    // that root.
    if (!parent && !root_) root_ = v;
    else if (parent) parent->addSubview(v);
    else root_->addSubview(v);
    // Build order is kept because it is also the order of the awakeFromNib calls.
    built_.push_back(v);
    if (!name.empty()) outlet(name, v);
}

void NibBuilder::outlet(const std::string& name, const std::shared_ptr<View>& v) {
    // A mismatch does not stop the build. For a missing titleLabel it records "outlet titleLabel",
    // which is later reported as "owner has no outlet titleLabel".
    if (!owner_.connectOutlet(name, v)) missing_.push_back("outlet " + name);
}

void NibBuilder::action(Control& control, unsigned events, const std::string& actionName) {
    if (!owner_.hasAction(actionName)) {
        missing_.push_back("action " + actionName);
        return;
    }
    KeyValueObject* owner = &owner_;
    // Owners outlive their own views; the target is keyed by the owner.
    control.addTarget(
        owner, [owner, actionName](Control& c) { owner->performAction(actionName, &c); }, events);
}

void NibBuilder::tapAction(View& view, const std::string& actionName) {
    if (!owner_.hasAction(actionName)) {
        missing_.push_back("action " + actionName);
        return;
    }
    // The recognizer captures a plain pointer, so the owner must live as long as the view can be
    // tapped. The action receives the tapped view as its sender.
    KeyValueObject* owner = &owner_;
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([owner, actionName](GestureRecognizer& g) { owner->performAction(actionName, g.view()); });
    view.addGestureRecognizer(tap);
    // A view with interaction off would not receive the tap.
    view.userInteractionEnabled = true;
}

void Nib::registerNib(const std::string& name, Build build) { nibs()[name] = std::move(build); }
bool Nib::exists(const std::string& name) { return nibs().count(name) > 0; }
void Nib::unregisterNib(const std::string& name) { nibs().erase(name); }

std::shared_ptr<View> Nib::instantiate(const std::string& name, KeyValueObject& owner) {
    auto it = nibs().find(name);
    if (it == nibs().end()) return nullptr;
    NibBuilder b(owner);
    it->second(b);
    for (auto& m : b.missing()) diagnostic("interface " + name + ": owner has no " + m);
    if (!b.root()) return nullptr;
    // Runs after the whole build, so each view wakes with the tree complete and the outlets
    // connected.
    for (auto& v : b.built()) v->awakeFromNib();
    return b.root();
}

bool Nib::loadInto(const std::string& name, View& owner) {
    auto it = nibs().find(name);
    if (it == nibs().end()) return false;
    NibBuilder b(owner);
    // The owner is the root: top-level views of the description go into it.
    auto self = owner.sharedView();
    // Placed first so that it takes the root slot. This also puts the owner in built(), which is
    // why the loop below skips it: it wakes once, after its contents.
    b.place(self, nullptr, "");
    it->second(b);
    for (auto& m : b.missing()) diagnostic("interface " + name + ": owner has no " + m);
    for (auto& v : b.built())
        if (v.get() != &owner) v->awakeFromNib();
    owner.awakeFromNib();
    return true;
}

}  // namespace platform::ui

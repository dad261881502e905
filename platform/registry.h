#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/behaviour.h"
#include "platform/components.h"

namespace platform {

// What a handler is called with.
struct HandlerCall {
    Node* source = nullptr;       // the button, toggle or area that fired
    Behaviour* target = nullptr;  // the behaviour of the handler's type that receives it
    std::string_view arg;         // the binding's argument ("" when none)
};

// Behaviour types by name, for scene files, and button handlers by name.
//
// Each game layer has one registration function, called explicitly by the app (and by tests):
//
//   void RegisterShop(platform::Registry& r) {
//       r.Behaviour<ShopControl>("ShopControl");
//       r.Handler("ShopControl.OpenShop", &ShopControl::OpenShop);      // void OpenShop()
//       r.Handler("ShopControl.Buy", &ShopControl::Buy);                // void Buy(std::string_view)
//       r.Handler("Sound.Click", [](const platform::HandlerCall&) { ... });  // no target type
//   }
//
// A member handler's target is found from the source node: "target" of the binding when given,
// else the nearest node upwards with a behaviour of that type, else the first such behaviour in the
// loaded scenes. No target found: a log line, nothing called.
class Registry {
  public:
    using Factory = std::function<std::unique_ptr<platform::Behaviour>()>;
    using Fn = std::function<void(const HandlerCall&)>;

    struct HandlerEntry {
        std::string targetType;  // "" for free handlers
        // Finds whether a behaviour is of the target type.
        std::function<bool(const platform::Behaviour&)> isTarget;
        Fn fn;
    };

    template <typename T>
    void Behaviour(std::string name) {
        static_assert(std::is_base_of_v<platform::Behaviour, T>);
        AddFactory(std::move(name), [] { return std::unique_ptr<platform::Behaviour>(new T()); });
    }
    void AddFactory(std::string name, Factory factory);
    // nullptr when the name is unknown.
    std::unique_ptr<platform::Behaviour> Create(std::string_view name) const;
    bool HasBehaviour(std::string_view name) const;

    // A free handler.
    void Handler(std::string name, Fn fn);
    // A member of a behaviour type, with no argument, a string argument or an int argument
    // (a non-number argument gives 0).
    template <typename T>
    void Handler(std::string name, void (T::*method)()) {
        AddMember<T>(std::move(name), [method](T& t, const HandlerCall&) { (t.*method)(); });
    }
    template <typename T>
    void Handler(std::string name, void (T::*method)(std::string_view)) {
        AddMember<T>(std::move(name), [method](T& t, const HandlerCall& c) { (t.*method)(c.arg); });
    }
    template <typename T>
    void Handler(std::string name, void (T::*method)(const std::string&)) {
        AddMember<T>(std::move(name),
                     [method](T& t, const HandlerCall& c) { (t.*method)(std::string(c.arg)); });
    }
    template <typename T>
    void Handler(std::string name, void (T::*method)(int)) {
        AddMember<T>(std::move(name), [method](T& t, const HandlerCall& c) { (t.*method)(ArgToInt(c.arg)); });
    }
    // A member that wants the whole call (the source node, say).
    template <typename T>
    void Handler(std::string name, void (T::*method)(const HandlerCall&)) {
        AddMember<T>(std::move(name), [method](T& t, const HandlerCall& c) { (t.*method)(c); });
    }

    const HandlerEntry* FindHandler(std::string_view name) const;
    bool HasHandler(std::string_view name) const { return FindHandler(name) != nullptr; }

    // Calls a binding as a press on source does. Returns false (with a log line) when the handler
    // is unknown or its target is not found.
    bool Invoke(const Binding& binding, Node* source, std::string_view argOverride = {}) const;

    static int ArgToInt(std::string_view arg);

    // The sound a press of a button or toggle bound to this handler plays when the control names
    // none of its own. An empty clip says the handler plays its own sound.
    void PressSound(std::string handler, std::string clip);
    // Null when the handler has no press sound.
    const std::string* FindPressSound(std::string_view handler) const;
    const std::map<std::string, std::string, std::less<>>& PressSounds() const { return pressSounds_; }

  private:
    template <typename T>
    void AddMember(std::string name, std::function<void(T&, const HandlerCall&)> call) {
        HandlerEntry e;
        auto dot = name.find('.');
        e.targetType = dot == std::string::npos ? name : name.substr(0, dot);
        e.isTarget = [](const platform::Behaviour& b) { return dynamic_cast<const T*>(&b) != nullptr; };
        e.fn = [call](const HandlerCall& c) { call(*static_cast<T*>(c.target), c); };
        handlers_.insert_or_assign(std::move(name), std::move(e));
    }

    std::map<std::string, Factory, std::less<>> factories_;
    std::map<std::string, HandlerEntry, std::less<>> handlers_;
    std::map<std::string, std::string, std::less<>> pressSounds_;
};

}  // namespace platform

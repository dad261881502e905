#pragma once

// Single-instance holders for the game's service objects. A holder is a base class over the type
// it holds (class PomeloManager : public common::Singleton<PomeloManager>) and keeps the one
// instance in a static field.
//
// Holders that must reach a non-public parameterless constructor do so through
// common::SingletonAccess: the held type declares `friend class common::SingletonAccess;`.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/behaviour.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/scene.h"

namespace common {

// Making an instance failed; the holder stays empty.
class SingletonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The one door to a held type's constructor. A type whose parameterless constructor is not
// public befriends this class.
class SingletonAccess {
  public:
    template <typename T>
    static constexpr bool CanMake() {
        return requires {
            new T();
        };
    }
    template <typename T>
    static constexpr bool HasPublicParameterless() {
        return std::is_default_constructible_v<T>;
    }
    template <typename T>
    static T* Make() {
        return new T();
    }
};

// A plain object made through its parameterless constructor (public or befriending
// SingletonAccess) on first use.
template <typename T>
class Singleton {
  public:
    Singleton() = default;

    static T* Create() {
        static_assert(std::is_base_of_v<Singleton<T>, T>, "T derives from Singleton<T>");
        static_assert(
            SingletonAccess::CanMake<T>(),
            "T needs a parameterless constructor; befriend common::SingletonAccess when it is not public");
        if (_instance) return _instance.get();
        try {
            _instance.reset(SingletonAccess::Make<T>());
        } catch (...) {
            std::throw_with_nested(SingletonError("Singleton Instance Defeated!!"));
        }
        if (!_instance) throw SingletonError("Singleton Instance Defeated!!");
        return _instance.get();
    }
    static T* Instance() { return Create(); }
    // Forgets (and frees) the instance; the next Instance makes a new one.
    static void Destroy() { _instance.reset(); }

  protected:
    inline static std::unique_ptr<T> _instance;
};

// Made only by Create, and only through a non-public parameterless constructor.
template <typename T>
class SingletonReflex {
  public:
    static T* Create() {
        static_assert(std::is_base_of_v<SingletonReflex<T>, T>, "T derives from SingletonReflex<T>");
        if (_instance) return _instance.get();
        if constexpr (SingletonAccess::HasPublicParameterless<T>() || !SingletonAccess::CanMake<T>()) {
            throw SingletonError("Non-public ctor() not found!");
        } else {
            T* made = nullptr;
            try {
                made = SingletonAccess::Make<T>();
            } catch (...) {
                std::throw_with_nested(SingletonError("SingletonReflex Instance Defeated!!"));
            }
            if (!made) throw SingletonError("SingletonReflex Instance Defeated!!");
            _instance.reset(made);
            return _instance.get();
        }
    }
    // The stored instance, or nullptr; never makes one.
    static T* Instance() { return _instance.get(); }
    static void Destroy() { _instance.reset(); }

  protected:
    SingletonReflex() = default;
    inline static std::unique_ptr<T> _instance;
};

// Any class, made on first read through its non-public parameterless constructor.
template <typename T>
class SingletonComponent {
  public:
    SingletonComponent() = default;

    static T* Instance() {
        if (mInstance) return mInstance.get();
        if constexpr (SingletonAccess::HasPublicParameterless<T>() || !SingletonAccess::CanMake<T>()) {
            throw SingletonError("Non-public ctor() not found!");
        } else {
            mInstance.reset(SingletonAccess::Make<T>());
            return mInstance.get();
        }
    }
    static void Dispose() { mInstance.reset(); }

  protected:
    inline static std::unique_ptr<T> mInstance;
};

namespace detail {
// T's name without namespaces: "ADAndMoney".
std::string ShortTypeName(const std::type_info& type);
// The first active node of that name in the loaded scenes, or nullptr.
platform::Node* FindNodeNamed(platform::SceneManager& scenes, std::string_view name);
inline constexpr std::string_view kMonoTag = "<color=blue><SingletonMono></color>";
}  // namespace detail

// A scene component that lives for the whole run: found among the live components, or added to a
// scene object named after the type, whose object then survives scene loads.
template <typename T>
class SingletonMono : public platform::Behaviour {
  public:
    static T* Create() { return Get(true); }
    static T* Instance() { return Get(false); }
    // Destroys the scene object of every live T and forgets the instance.
    static void Destroy() {
        if (platform::Engine* e = platform::Engine::CurrentOrNull()) {
            for (T* t : e->scenes().template FindBehaviours<T>()) t->node().Destroy();
        }
        _instance = nullptr;
        _node = {};
    }

  protected:
    SingletonMono() = default;
    inline static T* _instance = nullptr;

  private:
    inline static platform::NodeHandle _node;

    static T* Get(bool talk) {
        static_assert(std::is_base_of_v<SingletonMono<T>, T>, "T derives from SingletonMono<T>");
        // An instance whose scene object is gone counts as none.
        if (_instance && _node.Get()) return _instance;
        _instance = nullptr;
        auto& scenes = platform::Engine::Current().scenes();
        std::vector<T*> live;
        for (T* t : scenes.template FindBehaviours<T>()) {
            if (!t->node().destroying()) live.push_back(t);
        }
        if (!live.empty()) Keep(live.front());
        if (live.size() >= 2) {
            if (talk) platform::Log(std::string(detail::kMonoTag) + "More than 1!");
            return _instance;
        }
        if (live.empty()) {
            const std::string name = detail::ShortTypeName(typeid(T));
            if (talk) platform::Log(std::string(detail::kMonoTag) + "Instance Name: " + name);
            platform::Node* node = detail::FindNodeNamed(scenes, name);
            if (!node) node = scenes.CreateNode(name);
            Keep(&node->AddBehaviour<T>());
            node->DontDestroyOnLoad();
            if (talk)
                platform::Log(std::string(detail::kMonoTag) + "Add New Singleton " + node->name() +
                              " in Game!");
        } else {
            _instance->node().DontDestroyOnLoad();
            if (talk)
                platform::Log(std::string(detail::kMonoTag) + "Already exist: " + _instance->node().name());
        }
        return _instance;
    }
    static void Keep(T* t) {
        _instance = t;
        _node = t->node().handle();
    }
};

}  // namespace common

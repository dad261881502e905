/*
 * Keeps behaviour factories, handlers and press sounds in tables keyed by name, and turns a
 * binding into a call. Invoke looks up the handler, fills a HandlerCall, searches for a target if
 * the handler has a type test, then runs the stored function. Registering a name again replaces
 * its old entry, so the last registration wins.
 */
#include "platform/registry.h"

#include <charconv>

#include "platform/log.h"
#include "platform/scene.h"

namespace platform {

void Registry::AddFactory(std::string name, Factory factory) {
    factories_.insert_or_assign(std::move(name), std::move(factory));
}

std::unique_ptr<platform::Behaviour> Registry::Create(std::string_view name) const {
    auto it = factories_.find(name);
    if (it == factories_.end()) return nullptr;
    return it->second();
}

bool Registry::HasBehaviour(std::string_view name) const {
    return factories_.find(name) != factories_.end();
}

void Registry::Handler(std::string name, Fn fn) {
    HandlerEntry e;
    e.fn = std::move(fn);
    handlers_.insert_or_assign(std::move(name), std::move(e));
}

const Registry::HandlerEntry* Registry::FindHandler(std::string_view name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
}

int Registry::ArgToInt(std::string_view arg) {
    int v = 0;
    // Parsing stops at the first non-digit, so "12abc" gives 12, while "abc", "+5" and a number
    // too large for int give 0.
    auto r = std::from_chars(arg.data(), arg.data() + arg.size(), v);
    return r.ec == std::errc() ? v : 0;
}

void Registry::PressSound(std::string handler, std::string clip) {
    pressSounds_.insert_or_assign(std::move(handler), std::move(clip));
}

const std::string* Registry::FindPressSound(std::string_view handler) const {
    auto it = pressSounds_.find(handler);
    return it == pressSounds_.end() ? nullptr : &it->second;
}

bool Registry::Invoke(const Binding& binding, Node* source, std::string_view argOverride) const {
    if (binding.empty()) return false;
    const HandlerEntry* h = FindHandler(binding.handler);
    if (!h) {
        Log("no handler named ", binding.handler);
        return false;
    }
    HandlerCall call;
    call.source = source;
    // An empty override cannot blank the binding's argument. Either way arg is a view, so a
    // handler that keeps it must copy it.
    call.arg = argOverride.empty() ? std::string_view(binding.arg) : argOverride;
    if (h->isTarget) {
        auto pick = [&](const Node* n) -> platform::Behaviour* {
            if (!n) return nullptr;
            for (auto& b : n->behaviours())
                if (h->isTarget(*b)) return b.get();
            return nullptr;
        };
        if (!binding.target.empty() && source) {
            Node* t = nullptr;
            if (binding.target.starts_with("./") || binding.target.starts_with("../"))
                t = source->Find(binding.target);
            else
                t = source->manager().Find(binding.target);
            call.target = pick(t);
        }
        // Also runs when the named target was missing or had no matching behaviour; the search
        // starts at the source itself.
        for (const Node* n = source; !call.target && n; n = n->parent()) call.target = pick(n);
        if (!call.target && source) {
            source->manager().ForEachNode([&](Node& n) {
                if (!call.target) call.target = pick(&n);
            });
        }
        // A member handler's function casts and dereferences target unchecked, so it must not be
        // reached with null.
        if (!call.target) {
            Log("handler ", binding.handler, ": no ", h->targetType, " to call");
            return false;
        }
    }
    h->fn(call);
    return true;
}

}  // namespace platform
